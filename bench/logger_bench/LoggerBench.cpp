// Throughput of the logger into a file destination that flushes every line, the cost of a
// statement below the threshold, and the same file work done by spdlog's basic file sink.
#include "FigureReporter.h"
#include "QsLog.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

const QString kMessage = QStringLiteral("device 046d:c53f report 0x11 handled in");

void BM_FileDestination(benchmark::State& state) {
    if (state.thread_index() == 0) {
        QsLogging::Logger::destroyInstance();
        auto& logger = QsLogging::Logger::instance();
        logger.addDestination(QsLogging::DestinationFactory::MakeFileDestination(
            scratch().filePath(QStringLiteral("kestle-%1.txt").arg(state.threads()))));
    }
    int i = 0;
    for (auto _ : state)
        QLOG_INFO() << kMessage << ++i << "ms";
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FileDestination)->Threads(1)->Threads(4)->UseRealTime();

void BM_SuppressedStatement(benchmark::State& state) {
    QsLogging::Logger::destroyInstance();
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::InfoLevel);
    int i = 0;
    for (auto _ : state) {
        QLOG_DEBUG() << kMessage << ++i << "ms";
        benchmark::DoNotOptimize(i);
    }
}
BENCHMARK(BM_SuppressedStatement);

void BM_SpdlogBasicFile(benchmark::State& state) {
    static std::shared_ptr<spdlog::logger> logger;
    if (state.thread_index() == 0) {
        spdlog::drop_all();
        const QString path =
            scratch().filePath(QStringLiteral("spdlog-%1.txt").arg(state.threads()));
        logger = spdlog::basic_logger_mt("bench", path.toStdString(), true);
        logger->flush_on(spdlog::level::trace);
        logger->set_pattern("[%l %Y-%m-%dT%H:%M:%S.%e ] %s @ %# %v");
    }
    const std::string message = kMessage.toStdString();
    int i = 0;
    for (auto _ : state)
        SPDLOG_LOGGER_INFO(logger, "\"{}\" {} ms", message, ++i);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpdlogBasicFile)->Threads(1)->Threads(4)->UseRealTime();

/// Console output plus, at the end, the logger's line rate as a share of spdlog's.
class RatioReporter : public benchfigures::FigureReporter {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* threads : {"threads:1", "threads:4"}) {
            const double ours = rate("BM_FileDestination", threads);
            const double theirs = rate("BM_SpdlogBasicFile", threads);
            if (ours > 0 && theirs > 0)
                std::printf("file lines/s, %s: logger %.0f, spdlog %.0f, ratio %.2f\n", threads,
                            ours, theirs, ours / theirs);
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
