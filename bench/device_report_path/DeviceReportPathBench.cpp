// One key report through a pointer's logic, from handleData to the emitted request: the cost
// of the key path per report, with the logger at INFO and at TRACE (where the key lines are
// built and written).
#include "QsLog.h"
#include "QsLogDest.h"
#include "device/DeviceContext.h"
#include "device/pointer/common/Pointer.h"
#include "device/pointer/common/PointerSetting.h"
#include "logic/common/DeviceHardwareInfo.h"

#include <QCoreApplication>
#include <QString>

#include <benchmark/benchmark.h>

namespace {

/// Takes every line and keeps none, so the bench measures building lines, not a disc.
class NullDestination : public QsLogging::Destination {
public:
    void write(const QString& message, QsLogging::Level) override {
        benchmark::DoNotOptimize(message.size());
    }
    bool isValid() override { return true; }
};

void reportPath(benchmark::State& state) {
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::Level(state.range(0)));
    DeviceContext context;
    context.device = new DeviceHardwareInfo;
    context.device->name = QStringLiteral("Bench Pen");
    PointerSetting setting;
    context.setting = &setting;
    auto* pointer = new PointerDevice(&context);
    context.logic = pointer;
    int requests = 0;
    QObject::connect(pointer, &IDeviceLogic::invokeFunction, [&requests] { ++requests; });

    unsigned char report[32] = {};
    report[3] = 80;
    const unsigned char keys[] = {0x74, 0x75, 0x29, 0x30};
    size_t i = 0;
    for (auto _ : state) {
        report[5] = keys[i++ & 3];
        pointer->handleData(report, sizeof report);
    }
    state.counters["us_per_report"] =
        benchmark::Counter(double(state.iterations()) / 1e6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["requests"] = requests;
    context.setting = nullptr;
}

} // namespace

// The argument is the logger level: 2 INFO, 0 TRACE.
BENCHMARK(reportPath)
    ->ArgName("level")
    ->Arg(int(QsLogging::InfoLevel))
    ->Arg(int(QsLogging::TraceLevel));

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QsLogging::Logger::instance().addDestination(QsLogging::DestinationPtr(new NullDestination));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
