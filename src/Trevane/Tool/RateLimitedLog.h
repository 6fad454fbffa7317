#pragma once

#include "TrevaneGlobal.h"

#include <QString>

#include <chrono>
#include <cstddef>
#include <mutex>

namespace Server {

/// Lets a flood of like events (refused clients) write at most one log line per interval, so
/// a hostile client cannot roll the log history over; each written line tells how many lines
/// were held back before it.
class TREVANE_EXPORT RateLimitedLog {
public:
    explicit RateLimitedLog(std::chrono::milliseconds interval = std::chrono::seconds(1));

    /// Any thread. Writes "<what>" as a WARN line when the last written line is at least an
    /// interval old, with " (<n> more held back since the last such line)" when lines were held
    /// back meanwhile; otherwise only counts it. True when the line was written.
    bool warn(const QString& what);

private:
    std::mutex m_mutex;
    std::chrono::milliseconds m_interval;
    std::chrono::steady_clock::time_point m_lastWritten{};
    bool m_wroteAny = false;
    std::size_t m_heldBack = 0;
};

} // namespace Server
