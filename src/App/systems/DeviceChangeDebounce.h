#pragma once

#include <QDateTime>

#include <functional>

/// Lets one device change through per 500 ms, counted from the first change of a burst.
class DeviceChangeDebounce {
public:
    static constexpr qint64 IntervalMs = 500;

    /// Whether the change at `now` is handled. A skipped change leaves the stored time alone,
    /// and a clock set back (a negative difference) counts as too soon; a skip is logged.
    bool accept(const QDateTime& now);
    /// Accepts or skips the change at the clock's present time.
    bool accept() { return accept(now()); }
    void reset() { m_last = QDateTime(); }

    /// The present time; tests replace the clock, an empty one restores the system clock.
    static QDateTime now();
    static void setClock(std::function<QDateTime()> clock);

private:
    QDateTime m_last;
};
