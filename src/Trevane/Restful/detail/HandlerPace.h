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

/// How one `Runs::InlineWhileQuick` handler has run so far: it may run on an I/O thread once
/// it has run quickly `quickRuns` times in a row, and never again once it is slow after that.
/// A run is slow when it computed or waited longer than the quick time; a run that only lost
/// the processor to other programs on a loaded machine is not.
class HandlerPace {
public:
    HandlerPace(std::chrono::microseconds quickTime, int quickRuns)
        : m_quickTime(quickTime), m_quickRuns(quickRuns) {}

    bool provenQuick() const {
        return !m_slow.load(std::memory_order_relaxed) &&
               m_quickInARow.load(std::memory_order_relaxed) >= m_quickRuns;
    }

    void note(const RunCost& run) {
        if (run.cpu > m_quickTime || run.blocked > m_quickTime) {
            if (provenQuick())
                m_slow.store(true, std::memory_order_relaxed);
            else
                m_quickInARow.store(0, std::memory_order_relaxed);
            return;
        }
        if (m_quickInARow.load(std::memory_order_relaxed) < m_quickRuns)
            m_quickInARow.fetch_add(1, std::memory_order_relaxed);
    }

private:
    const std::chrono::microseconds m_quickTime;
    const int m_quickRuns;
    std::atomic<int> m_quickInARow{0};
    std::atomic<bool> m_slow{false};
};

} // namespace Server
