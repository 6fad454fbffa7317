#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace Server {

/// A fixed number of threads taking tasks from a bounded queue. Its threads are not joined:
/// `stop` drops what waits and lets a running task finish whenever it does.
class WorkerPool : public std::enable_shared_from_this<WorkerPool> {
public:
    static std::shared_ptr<WorkerPool> create(unsigned threads, std::size_t queueLimit);

    /// False when the queue is full or the pool stopped; the task is then not kept.
    bool submit(std::function<void()> task);
    void stop();

private:
    explicit WorkerPool(std::size_t queueLimit) : m_queueLimit(queueLimit) {}
    void work();

    const std::size_t m_queueLimit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_stopped = false;
};

} // namespace Server
