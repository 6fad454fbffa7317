#pragma once

#include <atomic>
#include <chrono>

namespace Server {

/// What one run of a handler cost the thread that ran it.
struct RunCost {
    std::chrono::microseconds wall{0};
    /// On the processor.
    std::chrono::microseconds cpu{0};
    /// Waiting for something (a lock, a peer, a sleep): neither running nor ready to run.
    std::chrono::microseconds blocked{0};
};

/// Measures a run on the calling thread, from its making to `cost`, through the scheduler's
/// figures of the thread; without them the whole run counts as blocked.
class RunMeter {
public:
    RunMeter();
    RunCost cost() const;

private:
    std::chrono::steady_clock::time_point m_started;
    long long m_cpuNs = -1;
    long long m_readyNs = -1;
};

/// A handler's run on the calling thread, from its making to `cost`. An answer the handler
/// gives on this thread ends what is counted (`answering`): writing it to the socket can make
/// the kernel deliver the peer's side too, on this thread's time, which is not the handler's.
class MeteredRun {
public:
    MeteredRun();
    ~MeteredRun();
    MeteredRun(const MeteredRun&) = delete;
    MeteredRun& operator=(const MeteredRun&) = delete;

    /// The connection calls it just before it writes an answer; a no-op on a thread that runs
    /// no handler.
    static void answering();
    /// Up to the first answer given on this thread, else up to now.
    RunCost cost() const;

private:
    RunMeter m_meter;
    bool m_answered = false;
    RunCost m_atAnswer;
    MeteredRun* m_outer;
};

/// How one `Runs::InlineWhileQuick` handler has run so far: it may run on an I/O thread once
/// it has run quickly `quickRuns` times in a row, and never again once it is slow twice in a
/// row after that. A run is slow when it computed or waited longer than the quick time; a run
/// that only lost the processor to other programs on a loaded machine is not. One slow run
/// alone is not enough: a virtual machine's processor can be taken from it for milliseconds,
/// which the thread sees as waiting, while a handler that is slow is slow every time.
class HandlerPace {
public:
    static constexpr int SlowRunsInARow = 2;

    HandlerPace(std::chrono::microseconds quickTime, int quickRuns)
        : m_quickTime(quickTime), m_quickRuns(quickRuns) {}

    bool provenQuick() const {
        return !m_slow.load(std::memory_order_relaxed) &&
               m_quickInARow.load(std::memory_order_relaxed) >= m_quickRuns;
    }

    void note(const RunCost& run) {
        if (run.cpu > m_quickTime || run.blocked > m_quickTime) {
            if (!provenQuick())
                m_quickInARow.store(0, std::memory_order_relaxed);
            else if (m_slowInARow.fetch_add(1, std::memory_order_relaxed) + 1 >= SlowRunsInARow)
                m_slow.store(true, std::memory_order_relaxed);
            return;
        }
        m_slowInARow.store(0, std::memory_order_relaxed);
        if (m_quickInARow.load(std::memory_order_relaxed) < m_quickRuns)
            m_quickInARow.fetch_add(1, std::memory_order_relaxed);
    }

private:
    const std::chrono::microseconds m_quickTime;
    const int m_quickRuns;
    std::atomic<int> m_quickInARow{0};
    std::atomic<int> m_slowInARow{0};
    std::atomic<bool> m_slow{false};
};

} // namespace Server
