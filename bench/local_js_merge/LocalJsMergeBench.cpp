// Merging one web-page language pack into a "local.js" of 30 languages × 2000 keys: the
// program's merge, and the same read-merge-write done with nlohmann-json for comparison.
// The ratio is the Qt merge's time over nlohmann-json's (counter "ratio" of the second run).
#include "qui/LanguageWorker.h"

#include "QsLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <sstream>

namespace {

// Thirty languages of 2000 keys each make up the file that both merges parse and rewrite on every
// call.
constexpr int kLanguages = 30;
constexpr int kKeys = 2000;

// Builds one language's texts keyed key_0 to key_1999; the language number changes only the
// values, so textsOf(99) has the same keys as each stored language but new texts.
QJsonObject textsOf(int language) {
    QJsonObject texts;
    for (int k = 0; k < kKeys; ++k)
        texts.insert(QStringLiteral("key_%1").arg(k),
                     QStringLiteral("text %1 of language %2").arg(k).arg(language));
    return texts;
}

// Holds the starting file bytes built once from lang0 to lang29, the pack that replaces lang7, and
// the file's path inside a temporary directory that lives as long as the fixture.
struct Fixture {
    Fixture() {
        QJsonObject languages;
        for (int l = 0; l < kLanguages; ++l)
            languages.insert(QStringLiteral("lang%1").arg(l), textsOf(l));
        initial = LanguageWorker::localJsText(languages);
        pack = textsOf(99);
        path = dir.filePath(QStringLiteral("local.js"));
    }
    // Each benchmark calls this before its loop, so the second run starts from the same bytes, not
    // from the file the first run left.
    void reset() const {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(initial);
    }
    QTemporaryDir dir;
    QByteArray initial;
    QJsonObject pack;
    QString path;
};

// A function-local static builds the fixture once, on first use, and both benchmarks share it.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Seconds per merge of each side; the ratio needs both, so it appears only when BM_WriteLocalJs
// ran first in the same process, as registration order has it.
double nlohmannSeconds = 0;
double qtSeconds = 0;

// The same merge with nlohmann-json: read, cut the variable, parse, replace, dump, write.
void nlohmannMerge(const std::string& path, const nlohmann::json& pack) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    const std::string head = "var __LOCAL__ =";
    const auto at = text.find(head);
    // Parses everything after the head as JSON; the blank lines written after the object are only
    // whitespace to the parser.
    nlohmann::json languages = nlohmann::json::parse(text.substr(at + head.size()));
    languages["lang7"] = pack;
    // Writes beside the file, then renames the copy over the original.
    std::ofstream out(path + ".tmp", std::ios::binary | std::ios::trunc);
    out << "var __LOCAL__ =\n" << languages.dump(4) << "\n\n";
    out.close();
    std::rename((path + ".tmp").c_str(), path.c_str());
}

void BM_WriteLocalJs(benchmark::State& state) {
    Fixture& f = fixture();
    f.reset();
    const QStringList paths{f.path};
    // Its own clock spans the whole loop; for example, 1.2 s over 100 iterations gives 0.012 s per
    // pack.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            LanguageWorker::writeLocalJs(QStringLiteral("lang7"), f.pack, paths));
    qtSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                double(state.iterations());
    state.counters["packs/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_NlohmannMerge(benchmark::State& state) {
    Fixture& f = fixture();
    f.reset();
    const std::string path = f.path.toStdString();
    // Converts the Qt pack through compact JSON text into nlohmann's form outside the timed loop,
    // so only the merge is measured.
    const nlohmann::json pack =
        nlohmann::json::parse(QJsonDocument(f.pack).toJson(QJsonDocument::Compact).toStdString());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        nlohmannMerge(path, pack);
    nlohmannSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        double(state.iterations());
    state.counters["packs/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // For example, 0.012 s for the Qt merge over 0.008 s for nlohmann-json gives a ratio of 1.5.
    if (nlohmannSeconds > 0 && qtSeconds > 0)
        state.counters["ratio"] = qtSeconds / nlohmannSeconds;
}

BENCHMARK(BM_WriteLocalJs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannMerge)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The merge's trace lines would copy the whole file into the log.
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::WarnLevel);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
