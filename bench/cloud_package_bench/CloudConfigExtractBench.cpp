// Device image packages: CloudConfigHelper::extract of a generated 2000-entry, 50 MB package
// (throughput, entries per second, how long the event loop stands still) against libzip
// extracting the same archive flat.
#include "util/CloudConfigHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <QtGui/private/qzipwriter_p.h>

#include <benchmark/benchmark.h>
#include <zip.h>

#include <algorithm>
#include <utility>

namespace {

// Together with kEntryBytes, this fixes the package size from which the MB/s counter is computed.
constexpr int kEntries = 2000;
// 25 * 1024 + 200 = 25800 bytes per entry; 2000 entries make 51,600,000 bytes, which the MB/s
// counter reports as about 49.2 MiB.
constexpr int kEntryBytes = 25 * 1024 + 200; // 2000 entries make about 50 MB

// A function-local static, created on first use and shared by the package and both output folders;
// it is removed with its contents when the program exits.
QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

/// Half random, half repeated bytes: a package's mix of pictures and text.
QByteArray sampleBytes(int n) {
    QByteArray out(n, 'a');
    // fillRange writes n / 8 32-bit words, which is n / 2 bytes: for 25800 bytes, 3225 words give
    // 12900 random bytes followed by 12900 'a'.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(out.data()), n / 8);
    return out;
}

QString packageFile() {
    // The lambda runs once, on the first call, so the package is written once per process however
    // many iterations use it.
    static const QString path = [] {
        const QString file = scratch().filePath("images.zip");
        QZipWriter writer(file);
        // Names spread over 40 folders but each carries its unique index, so the flat libzip copy
        // never overwrites one entry with another.
        for (int i = 0; i < kEntries; ++i)
            writer.addFile(QStringLiteral("img/set%1/p%2.png").arg(i % 40).arg(i),
                           sampleBytes(kEntryBytes));
        // The package also holds one json entry besides the images; the libzip flat copy skips it
        // by its extension.
        writer.addFile(QStringLiteral("device.json"), QByteArray("{}"));
        writer.close();
        return file;
    }();
    return path;
}

// The libzip baseline writes every file entry into one folder under its base name. It returns wall
// seconds, or 0 when the archive does not open, which makes the ratio counter 0.
double libzipFlatSeconds(const QString& zip, const QString& folder) {
    // The folder is created before the clock starts, so its creation is not timed.
    QDir().mkpath(folder);
    QElapsedTimer clock;
    clock.start();
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(zip).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return 0;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    QByteArray buffer(1 << 16, '\0');
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0));
        const QString base = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
        // A name that ends in '/' gives an empty base name, which marks a directory entry.
        if (base.isEmpty() || base.endsWith(QLatin1String(".json")))
            continue;
        QFile out(folder + QLatin1Char('/') + base);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        zip_file_t* entry = zip_fopen_index(archive, zip_uint64_t(i), 0);
        zip_int64_t n = 0;
        // Reads in 64 KiB pieces until zip_fread returns 0 or -1; if the entry cannot be opened,
        // the output file is left empty.
        while (entry && (n = zip_fread(entry, buffer.data(), zip_uint64_t(buffer.size()))) > 0)
            out.write(buffer.constData(), n);
        if (entry)
            zip_fclose(entry);
    }
    zip_close(archive);
    return double(clock.nsecsElapsed()) / 1e9;
}

/// Runs the extraction inside the event loop beside a 10 ms timer; returns the longest gap
/// between two ticks in ms (how long the loop stood still) and the extraction's seconds.
std::pair<double, double> extractInLoop(const QString& zip, const QString& folder) {
    QEventLoop loop;
    QTimer ticker;
    QElapsedTimer sinceTick;
    double longest = 0;
    double seconds = 0;
    ticker.setInterval(10);
    // Each tick records the time since the previous tick. Ticks are 10 ms apart while the loop is
    // free, so anything well above 10 ms is time the extraction held the loop.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    sinceTick.start();
    ticker.start();
    // Starting 30 ms in lets a few normal ticks run before the blocking call.
    QTimer::singleShot(30, [&] {
        QElapsedTimer clock;
        clock.start();
        CloudConfigHelper::extract(zip, folder, QStringLiteral(".json"));
        seconds = double(clock.nsecsElapsed()) / 1e9;
        // Quitting 40 ms later lets the ticker fire after the extraction returns; that tick
        // records the long gap, and quitting at once would lose it.
        QTimer::singleShot(40, &loop, &QEventLoop::quit);
    });
    loop.exec();
    return {longest, seconds};
}

void BM_ExtractImagePackage(benchmark::State& state) {
    const QString zip = packageFile();
    const QString folder = scratch().filePath("ours");
    QDir().mkpath(folder);
    // Measured once, outside the timed loop, and compared with the mean of the loop's runs.
    const double libzip = libzipFlatSeconds(zip, scratch().filePath("libzip"));
    double seconds = 0;
    double longestGap = 0;
    for (auto _ : state) {
        const auto [gap, extractSeconds] = extractInLoop(zip, folder);
        // Keeps the worst gap over all iterations, not the mean.
        longestGap = std::max(longestGap, gap);
        seconds += extractSeconds;
    }
    // Mean seconds per extraction. For example, 1.8 s over 3 iterations is 0.6 s, about 82 MB/s
    // for 49.2 MiB; if libzip took 0.3 s, the ratio is 2.0.
    const double perRun = seconds / double(state.iterations());
    const double megabytes = double(kEntries) * kEntryBytes / (1024.0 * 1024.0);
    state.counters["MB_per_s"] = perRun > 0 ? megabytes / perRun : 0;
    state.counters["entries_per_s"] = perRun > 0 ? kEntries / perRun : 0;
    state.counters["longest_timer_gap_ms"] = longestGap;
    state.counters["ratio_to_libzip"] = libzip > 0 ? perRun / libzip : 0;
}
// Three fixed iterations, since each one is a full 50 MB extraction.
BENCHMARK(BM_ExtractImagePackage)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
