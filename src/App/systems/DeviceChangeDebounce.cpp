/*
 * Keeps the time of the last accepted device change and compares each new change with it, reading
 * the time from a clock that can be replaced.
 */
#include "systems/DeviceChangeDebounce.h"

#include "QsLog.h"

namespace {

std::function<QDateTime()>& installedClock() {
    static std::function<QDateTime()> installed;
    return installed;
}

} // namespace

// Example: after a change accepted at 0 ms, one at 300 ms is skipped and one at 600 ms is accepted
// and becomes the new reference.
bool DeviceChangeDebounce::accept(const QDateTime& now) {
    if (m_last.isValid()) {
        const qint64 difference = m_last.msecsTo(now);
        if (difference < IntervalMs) {
            QLOG_DEBUG() << "防抖, 跳出 - " << difference;
            return false;
        }
    }
    m_last = now;
    return true;
}

QDateTime DeviceChangeDebounce::now() {
    return installedClock() ? installedClock()() : QDateTime::currentDateTime();
}

void DeviceChangeDebounce::setClock(std::function<QDateTime()> replacement) {
    installedClock() = std::move(replacement);
}
