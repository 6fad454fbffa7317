// Checksum speed beside zlib's CRC-32 on the same bytes, and host time per command of a whole
// largest-size update against a device that answers at once. zlib's CRC-32 is a speed
// reference only: another CRC (polynomial and table), so the ratio tells how far ours is from
// a tuned table CRC, not that the two compute the same thing.
#include "OtaSessionDriver.h"

#include "logic/common/OtaSession.h"

#include <QtGlobal>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

constexpr int ImageSize = 960 * 1024;
double g_checksumRatio = 0;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

const QByteArray& image() {
    static const QByteArray bytes = otatest::patternImage(ImageSize);
    return bytes;
}

double secondsOf(const std::function<void()>& run, int rounds) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_OtaChecksum(benchmark::State& state) {
    qInstallMessageHandler(quiet);
    const auto* bytes = reinterpret_cast<const uint8_t*>(image().constData()) + 256;
    const size_t count = ImageSize - 256;
    for (auto _ : state)
        benchmark::DoNotOptimize(OtaSession::crcUpdate(0, bytes, count));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(count));
    // Time of ours over the speed reference's on the same bytes.
    const double ours =
        secondsOf([&] { benchmark::DoNotOptimize(OtaSession::crcUpdate(0, bytes, count)); }, 20);
    const double reference =
        secondsOf([&] { benchmark::DoNotOptimize(crc32(0L, bytes, uInt(count))); }, 20);
    g_checksumRatio = reference > 0 ? ours / reference : 0;
    state.counters["ratio_to_speed_reference"] = g_checksumRatio;
}
BENCHMARK(BM_OtaChecksum)->Unit(benchmark::kMillisecond);

void BM_SpeedReference_ZlibCrc32(benchmark::State& state) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(image().constData()) + 256;
    const size_t count = ImageSize - 256;
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0L, bytes, uInt(count)));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(count));
}
BENCHMARK(BM_SpeedReference_ZlibCrc32)->Unit(benchmark::kMillisecond);

void BM_WholeUpdate(benchmark::State& state) {
    qInstallMessageHandler(quiet);
    size_t commands = 0;
    for (auto _ : state) {
        OtaSession session;
        otatest::OtaDeviceModel device;
        otatest::SessionRun run;
        run.run(session, device, image());
        commands += device.reports.size();
    }
    state.counters["per_command"] = benchmark::Counter(
        double(commands), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WholeUpdate)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (g_checksumRatio > 0)
        std::printf("update checksum, %d bytes, time of ours (1 thread) over speed reference "
                    "zlib crc32, another CRC (1 thread): ratio %.2f\n",
                    ImageSize - 256, g_checksumRatio);
    benchmark::Shutdown();
    return 0;
}
