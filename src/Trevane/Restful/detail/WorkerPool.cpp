/*
 * Runs submitted tasks on detached threads that share one mutex-guarded, size-limited queue.
 * `submit` appends a task and wakes one thread, `work` takes tasks from the front, and `stop` sets
 * the flag, empties the queue and wakes every thread so each returns.
 */
#include "WorkerPool.h"

#include "QsLog.h"

#include <thread>

namespace Server {

std::shared_ptr<WorkerPool> WorkerPool::create(unsigned threads, std::size_t queueLimit) {
    std::shared_ptr<WorkerPool> pool(new WorkerPool(queueLimit));
    // Each thread holds its own reference to the pool, so the pool lives until `stop` lets its
    // threads return.
    for (unsigned i = 0; i < threads; ++i)
        std::thread([pool] { pool->work(); }).detach();
    return pool;
}

bool WorkerPool::submit(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopped || m_queue.size() >= m_queueLimit)
            return false;
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
    return true;
}

void WorkerPool::stop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        dropped.swap(m_queue);
    }
    m_wake.notify_all();
    // Destroyed outside the lock: a dropped task's captures may call back into the pool.
    dropped.clear();
}

void WorkerPool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopped || !m_queue.empty(); });
            if (m_stopped)
                return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // A throwing task is only logged, and the thread goes on to the next one.
        try {
            task();
        } catch (const std::exception& e) {
            QLOG_ERROR() << "Worker task failed:" << e.what();
        } catch (...) {
            QLOG_ERROR() << "Worker task failed";
        }
    }
}

} // namespace Server
