// Firmware check value throughput, with zlib's CRC-32 beside it as a speed reference only: it
// is another CRC (another polynomial and table), so the ratio tells how far ours is from a
// tuned table CRC, not that the two compute the same thing. Also notifications per second
// from the fake stack to the host signal.
#include "BleUuids.h"
#include "BlueToothHelper.h"
#include "OtaImp.h"
#include "fake/FakeScript.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <map>

namespace {

/// Time of ours over the reference's on the same bytes, by image size, for the ratio lines.
std::map<int, double> g_crcRatio;

template <typename Work> double secondsOf(Work work, int rounds) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        work();
    return double(timer.nsecsElapsed()) / 1e9;
}

QByteArray image(int size) {
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char(i * 131 + 7);
    return data;
}

void BM_ImageCrc(benchmark::State& state) {
    const QByteArray data = image(int(state.range(0)));
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    for (auto _ : state)
        benchmark::DoNotOptimize(OtaImp::imageCrc(bytes, data.size()));
    state.SetBytesProcessed(state.iterations() * (data.size() - 256));
    // Side by side on the same bytes, one thread each.
    const double ours =
        secondsOf([&] { benchmark::DoNotOptimize(OtaImp::imageCrc(bytes, data.size())); }, 20);
    const double reference = secondsOf(
        [&] { benchmark::DoNotOptimize(crc32(0L, bytes + 256, uInt(data.size() - 256))); }, 20);
    g_crcRatio[data.size()] = reference > 0 ? ours / reference : 0;
}
BENCHMARK(BM_ImageCrc)->Arg(256 * 1024)->Arg(4 * 1024 * 1024);

void BM_SpeedReference_ZlibCrc32(benchmark::State& state) {
    const QByteArray data = image(int(state.range(0)));
    const auto* bytes = reinterpret_cast<const Bytef*>(data.constData());
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0L, bytes + 256, uInt(data.size() - 256)));
    state.SetBytesProcessed(state.iterations() * (data.size() - 256));
}
BENCHMARK(BM_SpeedReference_ZlibCrc32)->Arg(256 * 1024)->Arg(4 * 1024 * 1024);

void BM_NotificationsToHost(benchmark::State& state) {
    using namespace fakeble;
    auto notifying = characteristic(kMatched, 0x10);
    auto platform = std::make_shared<FakeBlePlatform>();
    platform->addDevice(
        device("11:22:33:44:55:66", "Pointer", true, {service(kMatched, {notifying})}));
    BlueToothHelper helper(platform);
    helper.setFilters([](const WinRtBleDevice&) { return true; },
                      [](const WinRtBleDevice&, const QString&) { return true; });
    // As the host does: data-trace lines are built and dropped.
    helper.setLogCallback([](BlueToothHelperInteface::LogType, const QString&) {});
    std::atomic<bool> finished{false};
    std::atomic<long> received{0};
    QObject::connect(
        &helper, &BlueToothHelperInteface::onFinish, &helper, [&] { finished = true; },
        Qt::DirectConnection);
    QObject::connect(
        &helper, &BlueToothHelperInteface::onReceiveBleData, &helper, [&] { ++received; },
        Qt::DirectConnection);
    helper.scanBleDevices();
    QElapsedTimer timer;
    timer.start();
    while (!finished && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!finished) {
        state.SkipWithError("scan did not finish");
        return;
    }
    const QByteArray report(20, '\x5a');
    for (auto _ : state)
        notifying->notify(report);
    state.SetItemsProcessed(received.load());
}
BENCHMARK(BM_NotificationsToHost);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& entry : g_crcRatio)
        std::printf("image check value, %d bytes, time of ours (1 thread) over speed reference "
                    "zlib crc32, another CRC (1 thread): ratio %.2f\n",
                    entry.first, entry.second);
    benchmark::Shutdown();
    return 0;
}
