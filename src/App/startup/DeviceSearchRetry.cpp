/*
 * Repeats a device search on a non-single-shot timer. Each tick ends the run when the attempts
 * reach the limit or the deviceCurrent callback reports a device; otherwise it runs one search and
 * counts it.
 */
#include "startup/DeviceSearchRetry.h"

#include "QsLog.h"

#include <QTimer>

DeviceSearchRetry::DeviceSearchRetry(int intervalMs, int limit, std::function<bool()> deviceCurrent,
                                     std::function<void()> search, QObject* parent)
    : QObject(parent), m_timer(new QTimer(this)), m_limit(limit),
      m_deviceCurrent(std::move(deviceCurrent)), m_search(std::move(search)) {
    m_timer->setInterval(intervalMs);
    m_timer->setSingleShot(false);
    connect(m_timer, &QTimer::timeout, this, &DeviceSearchRetry::onTick);
}

DeviceSearchRetry::~DeviceSearchRetry() = default;

void DeviceSearchRetry::start() {
    m_timer->start();
}

void DeviceSearchRetry::onTick() {
    // The limit is checked before the device, so a limit of 0 ends on the first tick without
    // searching. The first search comes one interval after start.
    if (m_attempts >= m_limit) {
        QLOG_INFO() << "设备自动搜索结束,重试次数:" << m_attempts;
        finish();
        return;
    }
    if (m_deviceCurrent && m_deviceCurrent()) {
        finish();
        return;
    }
    if (m_search)
        m_search();
    ++m_attempts;
}

void DeviceSearchRetry::finish() {
    m_timer->stop();
    // deleteLater defers the deletion to the event loop, because this runs inside the timer's own
    // timeout slot.
    deleteLater();
}
