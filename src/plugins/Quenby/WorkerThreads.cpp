/*
 * Keeps each job's thread in m_threads under its own id. When the job ends, the thread records
 * that id in m_finished, and the next start joins and removes those threads.
 */
#include "WorkerThreads.h"

#include "QsLog.h"

#include <exception>

WorkerThreads::~WorkerThreads() {
    std::map<int, std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Joined outside the lock, since a finishing thread takes m_mutex to record its id and
        // would otherwise never exit.
        threads.swap(m_threads);
    }
    for (auto& entry : threads)
        entry.second.join();
}

void WorkerThreads::start(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A finished thread has only its exit left; joining it here keeps the map small.
    for (int id : m_finished) {
        const auto it = m_threads.find(id);
        if (it != m_threads.end()) {
            it->second.join();
            m_threads.erase(it);
        }
    }
    m_finished.clear();
    const int id = m_nextId++;
    m_threads.emplace(id, std::thread([this, id, job] {
                          try {
                              job();
                          } catch (const std::exception& e) {
                              QLOG_ERROR() << "Bluetooth job failed:" << e.what();
                          } catch (...) {
                              QLOG_ERROR() << "Bluetooth job failed";
                          }
                          // This lock also waits out start's emplace, so an id is never recorded
                          // before its thread is in the map.
                          std::lock_guard<std::mutex> lock(m_mutex);
                          m_finished.push_back(id);
                      }));
}
