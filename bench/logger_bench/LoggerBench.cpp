// Throughput of the logger into a file destination that flushes every line, the cost of a
// statement below the threshold, and the same file work done by spdlog's basic file sink; then
// both side by side in interleaved rounds, on one thread and on four.
//
// Run: bench_logger [--rounds N] [benchmark options] (default 15 rounds).
#include "FigureReporter.h"
#include "QsLog.h"
#include "RoundFigures.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

/// Wall and CPU seconds of `threads` threads that each write `lines` lines through `write`,
/// from the moment all of them are ready to the last one's end.
struct Spent {
    double wall = 0;
    double cpu = 0;
};

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

template <class Write> Spent timeLines(int threads, int lines, const Write& write) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    const auto body = [&] {
        ready.fetch_add(1);
        while (!go.load(std::memory_order_acquire))
            std::this_thread::yield();
        for (int i = 1; i <= lines; ++i)
            write(i);
    };
    std::vector<std::thread> others;
    for (int t = 1; t < threads; ++t)
        others.emplace_back(body);
    while (ready.load() < threads - 1)
        std::this_thread::yield();
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds();
    ready.fetch_add(1);
    go.store(true, std::memory_order_release);
    body();
    for (std::thread& other : others)
        other.join();
    Spent spent;
    spent.cpu = processCpuSeconds() - cpuStart;
    spent.wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return spent;
}

/// Both sides back to back in each round, the first of them changing every round, into one file
/// each for all the rounds; the logger's speed over spdlog's, min and median of the rounds, in
/// wall time (lines a second, as above) and in the process's CPU time per line, which the other
/// programs of a loaded machine move less.
void interleavedRounds(int rounds, int threads, int linesPerThread) {
    QsLogging::Logger::destroyInstance();
    QsLogging::Logger::instance().addDestination(QsLogging::DestinationFactory::MakeFileDestination(
        scratch().filePath(QStringLiteral("kestle-rounds-%1.txt").arg(threads))));
    spdlog::drop_all();
    const std::shared_ptr<spdlog::logger> theirs = spdlog::basic_logger_mt(
        "rounds",
        scratch().filePath(QStringLiteral("spdlog-rounds-%1.txt").arg(threads)).toStdString(),
        true);
    theirs->flush_on(spdlog::level::trace);
    theirs->set_pattern("[%l %Y-%m-%dT%H:%M:%S.%e ] %s @ %# %v");
    const std::string message = kMessage.toStdString();
    const auto oursSide = [&] {
        return timeLines(threads, linesPerThread,
                         [](int i) { QLOG_INFO() << kMessage << i << "ms"; });
    };
    const auto theirSide = [&] {
        return timeLines(threads, linesPerThread,
                         [&](int i) { SPDLOG_LOGGER_INFO(theirs, "\"{}\" {} ms", message, i); });
    };
    std::vector<double> wallSpeed, cpuSpeed;
    for (int round = 0; round < rounds; ++round) {
        Spent ours, spdlogSide;
        if (round % 2) {
            spdlogSide = theirSide();
            ours = oursSide();
        } else {
            ours = oursSide();
            spdlogSide = theirSide();
        }
        wallSpeed.push_back(ours.wall > 0 ? spdlogSide.wall / ours.wall : 0);
        cpuSpeed.push_back(ours.cpu > 0 ? spdlogSide.cpu / ours.cpu : 0);
    }
    spdlog::drop("rounds");
    QsLogging::Logger::destroyInstance();
    std::printf("file lines, %d thread%s: logger over spdlog basic file sink (%d thread%s), "
                "lines/s min %.2f median %.2f, CPU time per line min %.2f median %.2f, over %d "
                "interleaved rounds of %d lines a thread (goal >= 1.00)\n",
                threads, threads == 1 ? "" : "s", threads, threads == 1 ? "" : "s",
                *std::min_element(wallSpeed.begin(), wallSpeed.end()),
                roundfigures::median(wallSpeed),
                *std::min_element(cpuSpeed.begin(), cpuSpeed.end()), roundfigures::median(cpuSpeed),
                rounds, linesPerThread);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rounds = 15;
    std::vector<char*> args = roundfigures::takeRounds(argc, argv, rounds, 1);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    interleavedRounds(rounds, 1, 40000);
    interleavedRounds(rounds, 4, 10000);
    benchmark::Shutdown();
    return 0;
}
