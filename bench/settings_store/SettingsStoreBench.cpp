// One notified change of a handed-out settings record (the store's write through a save file,
// renamed over the old one) against a plain truncating rewrite of the same bytes: what keeping
// the old file on a failed write costs, as a ratio.
#include "config/DeviceConfigHelper.h"
#include "device/DeviceContext.h"
#include "device/pointer/common/Pointer.h"
#include "device/pointer/common/PointerSetting.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

void notifiedChangeAgainstPlainRewrite(benchmark::State& state) {
    DeviceContext context;
    PointerDevice pointer(&context);
    BaseSetting* record =
        DeviceConfigHelper::instance()->initDeviceSetting(QStringLiteral("bench-pen"), &pointer);
    const QString plainPath = DeviceConfigHelper::settingPath(QStringLiteral("bench-plain"));
    double storeSeconds = 0;
    double plainSeconds = 0;
    int size = 9;
    for (auto _ : state) {
        size = size == 9 ? 10 : 9;
        const auto t0 = Clock::now();
        record->setValue(QStringLiteral("translation_fontSize"), QVariant(size));
        const auto t1 = Clock::now();
        QFile plain(plainPath);
        if (plain.open(QIODevice::WriteOnly | QIODevice::Truncate))
            plain.write(record->toJson(true));
        plain.close();
        const auto t2 = Clock::now();
        storeSeconds += std::chrono::duration<double>(t1 - t0).count();
        plainSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["store_us"] = storeSeconds / n * 1e6;
    state.counters["plain_us"] = plainSeconds / n * 1e6;
    state.counters["ratio"] = plainSeconds > 0 ? storeSeconds / plainSeconds : 0;
}

} // namespace

BENCHMARK(notifiedChangeAgainstPlainRewrite);

int main(int argc, char** argv) {
    // The store writes under the data root: keep the bench's files out of the user's.
    QTemporaryDir root;
    qputenv("XDG_DATA_HOME", root.path().toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
