/*
 * Counts warnings under a mutex and writes at most one per interval, adding to each written line
 * how many calls were dropped since the previous one.
 */
#include "Tool/RateLimitedLog.h"

#include "QsLog.h"

namespace Server {

RateLimitedLog::RateLimitedLog(std::chrono::milliseconds interval) : m_interval(interval) {}

bool RateLimitedLog::warn(const QString& what) {
    std::size_t heldBack = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        // m_wroteAny lets the first call write, since m_lastWritten starts at the clock's epoch
        // rather than a real write.
        if (m_wroteAny && now - m_lastWritten < m_interval) {
            ++m_heldBack;
            return false;
        }
        m_wroteAny = true;
        m_lastWritten = now;
        heldBack = m_heldBack;
        m_heldBack = 0;
    }
    // The log write happens after the lock is released, so callers that are only counting never
    // wait on it.
    if (heldBack > 0)
        QLOG_WARN() << qPrintable(
            what + QStringLiteral(" (%1 more held back since the last such line)").arg(heldBack));
    else
        QLOG_WARN() << qPrintable(what);
    return true;
}

} // namespace Server
