/*
 * Jobs enter m_jobs under m_mutex, and post starts a worker only when none is running. The worker
 * clears m_running and exits under the same lock once the deque is empty, so a posted job is never
 * left without a worker.
 */
#include "SerialJobQueue.h"

#include "QsLog.h"

#include <exception>

SerialJobQueue::~SerialJobQueue() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_jobs.clear();
    m_idle.wait(lock, [this] { return !m_running; });
    if (m_worker.joinable())
        m_worker.join();
}

void SerialJobQueue::post(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_jobs.push_back(std::move(job));
    if (m_running)
        return;
    // The previous worker has said it is done and is only leaving; joining it is quick.
    if (m_worker.joinable())
        m_worker.join();
    m_running = true;
    m_worker = std::thread(&SerialJobQueue::run, this);
}

void SerialJobQueue::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_jobs.empty()) {
                m_running = false;
                m_idle.notify_all();
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Caught so that a throwing job cannot end the thread with m_running still true, which
        // would stall later posts and the destructor.
        try {
            job();
        } catch (const std::exception& e) {
            QLOG_ERROR() << "queued job failed:" << e.what();
        } catch (...) {
            QLOG_ERROR() << "queued job failed";
        }
    }
}
