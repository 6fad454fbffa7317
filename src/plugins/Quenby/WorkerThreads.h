#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

/// Runs each job on a thread of its own that ends with the job; finished threads are joined
/// on the next start, and all of them by the destructor.
class WorkerThreads {
public:
    WorkerThreads() = default;
    /// Waits for every job still running.
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    void start(std::function<void()> job);

private:
    std::mutex m_mutex;
    std::map<int, std::thread> m_threads;
    std::vector<int> m_finished;
    int m_nextId = 0;
};
