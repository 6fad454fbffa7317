// What a language switch costs: building the catalogue and binding an edition file, and the
// rebuild after a UI language change followed at once by the reload of the bindings.
#include "RunEnv.h"
#include "config/language/Languages.h"
#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

/// Writes an edition file of `count` bindings cycling over a few engines.
void writeEdition(int count) {
    const QString dir = AppHelper::instance()->GetAppDataPath() + "/config/language";
    QDir().mkpath(dir);
    QFile file(dir + "/bench.json");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    static const char* const engines[] = {"default,GOOGLE_ASR", "default,MICROSOFT_ASR"};
    QByteArray json = "[";
    for (int i = 0; i < count; ++i) {
        if (i)
            json += ',';
        json +=
            QByteArray(R"({"type":"ASR","language":"中文简体","area":")") + engines[i % 2] + "\"}";
    }
    json += "]";
    file.write(json);
    RunEnv::edition = QStringLiteral("bench");
}

void BM_BuildAndLoad(benchmark::State& state) {
    writeEdition(int(state.range(0)));
    for (auto _ : state) {
        Languages languages;
        languages.loadLanguageSetting();
        benchmark::DoNotOptimize(languages.isInitialized());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RebuildAndReload(benchmark::State& state) {
    writeEdition(int(state.range(0)));
    Languages languages;
    languages.loadLanguageSetting();
    for (auto _ : state) {
        languages.rebuildCatalogue();
        languages.loadLanguageSetting();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_BuildAndLoad)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RebuildAndReload)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // The data root falls back to the user's data folder; keep the bench's files out of it.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
