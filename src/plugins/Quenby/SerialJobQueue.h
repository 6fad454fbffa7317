#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

/// Runs posted jobs one after another in posting order on a worker thread that exists only
/// while jobs are waiting.
class SerialJobQueue {
public:
    SerialJobQueue() = default;
    /// Drops jobs not yet started and waits for the running one.
    ~SerialJobQueue();
    SerialJobQueue(const SerialJobQueue&) = delete;
    SerialJobQueue& operator=(const SerialJobQueue&) = delete;

    void post(std::function<void()> job);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    bool m_running = false;
    std::thread m_worker;
};
