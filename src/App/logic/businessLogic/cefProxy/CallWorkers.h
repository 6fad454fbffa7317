#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

/// The threads of the queries and method calls that run off the GUI thread.
///
/// A call finds a kept thread waiting; a thread is made only when every kept one is busy, so
/// any number of calls still run at once. A thread that has finished a call keeps looking for
/// the next one for up to a millisecond before it sleeps: pages send their queries in runs, and
/// waking a sleeping thread (or the processor it sleeps on) was most of a worker query's time
/// and nearly all of its tail. One idle for a minute ends, taking its thread-local state (the
/// record store's connection) with it.
class CallWorkers {
public:
    /// The program's one set; never deleted: a call still running at exit ends with the
    /// process.
    static CallWorkers& instance();

    /// Runs the work on a kept or a new thread; an exception escaping it is logged.
    void start(std::function<void()> work);

    /// How long a thread looks for more work before it sleeps, and how long it sleeps before
    /// it ends. Tests shorten them.
    struct Timing {
        int lookMicroseconds = 1000;
        int expiryMs = 60000;
    };
    void setTiming(const Timing& timing);
    /// Threads kept right now, busy or not (diagnostics and tests).
    int threads() const;
    /// Kept threads without a call right now (tests).
    int idleThreads() const;

    CallWorkers(const CallWorkers&) = delete;
    CallWorkers& operator=(const CallWorkers&) = delete;

private:
    CallWorkers() = default;
    void addThread();
    /// A kept thread's life: calls until it has been idle for the expiry time.
    void serve();
    /// The next call, looking then sleeping; empty when the thread is to end.
    std::function<void()> next(std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<std::function<void()>> m_calls;
    /// The number of waiting calls, for threads that look without the lock.
    std::atomic<std::size_t> m_waitingCalls{0};
    Timing m_timing;
    int m_threads = 0;
    /// Threads without a call: those looking take the next call without being woken.
    int m_idle = 0;
    int m_looking = 0;
};
