// Update-package file work: the streamed file MD5 of a 100 MB file (throughput, peak memory,
// against OpenSSL's EVP MD5) and zip extraction (against libzip on the same archive).
#include "util/UpgradeHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <QtGui/private/qzipwriter_p.h>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <zip.h>

namespace {

// 100 MiB = 104,857,600 bytes, written as exactly 100 copies of a 1 MiB block.
constexpr qint64 kMd5FileBytes = 100LL * 1024 * 1024;
constexpr int kZipEntries = 500;
// 500 entries of 40,960 bytes make 20,480,000 bytes, the figure that SetBytesProcessed uses.
constexpr int kZipEntryBytes = 40 * 1024;

// Created on first use and shared by every generated file and output folder; it is removed with
// its contents at exit.
QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

/// Half random, half repeated bytes: a package's mix of pictures and text.
QByteArray sampleBytes(int n) {
    QByteArray out(n, 'a');
    // For n = 1 MiB, fillRange writes 131,072 words, which gives 524,288 random bytes followed by
    // 524,288 'a'.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(out.data()), n / 8);
    return out;
}

QString md5File() {
    // Written once per process, on the first call; the file is closed when `out` leaves the
    // lambda.
    static const QString path = [] {
        const QString file = scratch().filePath("md5-100MB.bin");
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        const QByteArray block = sampleBytes(1 << 20);
        // The same block is repeated, 100 writes in all.
        for (qint64 written = 0; written < kMd5FileBytes; written += block.size())
            out.write(block);
        return file;
    }();
    return path;
}

QString zipFile() {
    static const QString path = [] {
        const QString file = scratch().filePath("package.zip");
        QZipWriter writer(file);
        // Entries spread over 20 "m<i%20>" folders, so extraction must create nested directories.
        for (int i = 0; i < kZipEntries; ++i)
            writer.addFile(QStringLiteral("config/device/m%1/img/%2.bin").arg(i % 20).arg(i),
                           sampleBytes(kZipEntryBytes));
        writer.close();
        return file;
    }();
    return path;
}

// On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes; it is the process's
// peak so far, not its current size.
double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// One OpenSSL MD5 pass in 64 KiB reads, timed from file open to final digest; the result is the
// baseline for ratio_to_evp.
double evpMd5Seconds(const QString& path) {
    QElapsedTimer clock;
    clock.start();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    QByteArray buffer(1 << 16, '\0');
    qint64 n = 0;
    while ((n = file.read(buffer.data(), buffer.size())) > 0)
        EVP_DigestUpdate(ctx, buffer.constData(), size_t(n));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx, digest, &length);
    EVP_MD_CTX_free(ctx);
    // Keeps the digest computation from being removed as unused.
    benchmark::DoNotOptimize(digest);
    return double(clock.nsecsElapsed()) / 1e9;
}

// Keeps full entry paths and creates each entry's parent folder inside the timed loop, so folder
// creation counts in the baseline.
double libzipExtractSeconds(const QString& zip, const QString& folder) {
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
        const QString target = folder + QLatin1Char('/') + name;
        // mkpath on a folder that already exists succeeds, so a repeated parent costs only the
        // check.
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile out(target);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        zip_file_t* entry = zip_fopen_index(archive, zip_uint64_t(i), 0);
        zip_int64_t n = 0;
        while (entry && (n = zip_fread(entry, buffer.data(), zip_uint64_t(buffer.size()))) > 0)
            out.write(buffer.constData(), n);
        if (entry)
            zip_fclose(entry);
    }
    zip_close(archive);
    return double(clock.nsecsElapsed()) / 1e9;
}

// First, so that the peak memory it reports is its own.
void BM_FileMd5_100MB(benchmark::State& state) {
    const QString path = md5File();
    const double evp = evpMd5Seconds(path);
    QElapsedTimer clock;
    clock.start();
    // The clock spans the whole loop, so the library's own per-iteration bookkeeping is included.
    for (auto _ : state)
        benchmark::DoNotOptimize(UpgradeHelper::fileMd5(path));
    // Seconds per iteration. For example, 0.75 s over 3 iterations is 0.25 s; with EVP at 0.2 s,
    // the ratio is 1.25.
    const double ours = double(clock.nsecsElapsed()) / 1e9 / double(state.iterations());
    // Feeds the library's bytes-per-second column: 3 × 104,857,600 bytes over the measured time.
    state.SetBytesProcessed(int64_t(state.iterations()) * kMd5FileBytes);
    state.counters["peak_rss_MB"] = peakRssMb();
    state.counters["ratio_to_evp"] = evp > 0 ? ours / evp : 0;
}
BENCHMARK(BM_FileMd5_100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExtractZip(benchmark::State& state) {
    const QString zip = zipFile();
    const QString folder = scratch().filePath("extract");
    // libzip writes to its own folder, so its files do not pre-create the ones this benchmark
    // extracts.
    const double libzip = libzipExtractSeconds(zip, scratch().filePath("libzip"));
    QElapsedTimer clock;
    clock.start();
    // Every iteration extracts into the same folder, so from the second iteration on, the files
    // already exist.
    for (auto _ : state)
        benchmark::DoNotOptimize(UpgradeHelper::extractZip(zip, folder));
    const double ours = double(clock.nsecsElapsed()) / 1e9 / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * kZipEntries * kZipEntryBytes);
    // kIsRate divides the count by the measured time: 3 iterations × 500 entries in 1.5 s give
    // 1000 entries/s.
    state.counters["entries_per_s"] = benchmark::Counter(
        double(kZipEntries) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["ratio_to_libzip"] = libzip > 0 ? ours / libzip : 0;
}
// No fixed iteration count, so the library picks one.
BENCHMARK(BM_ExtractZip)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
