#pragma once

#include "CommException.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>

/// The outcome of one request on the Bluetooth thread, waited for by the thread that asked.
/// The first outcome counts; later ones (a late answer after a timeout) are dropped.
template <typename T> class BluezCompletion {
public:
    void succeed(T value) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_done)
            return;
        m_value = std::move(value);
        m_done = true;
        m_changed.notify_all();
    }

    void fail(const QString& error) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_done)
            return;
        m_error = error;
        m_failed = true;
        m_done = true;
        m_changed.notify_all();
    }

    /// Throws CommException when the request failed or gave no answer in time.
    T wait(int timeoutMs, const QString& what) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [this] { return m_done; })) {
            m_done = true; // a late answer is dropped
            throw CommException(what + QStringLiteral(": no answer within %1 ms").arg(timeoutMs));
        }
        if (m_failed)
            throw CommException(what + QStringLiteral(": ") + m_error);
        return std::move(m_value);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    bool m_failed = false;
    T m_value{};
    QString m_error;
};
