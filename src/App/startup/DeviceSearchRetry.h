#pragma once

#include <QObject>

#include <functional>

class QTimer;

/// Searches for devices on a repeating timer until one is current or the attempts run out;
/// it then stops and deletes itself (and its timer) later.
class DeviceSearchRetry : public QObject {
    Q_OBJECT
public:
    /// deviceCurrent: whether a device is in use; search: one search of every kind. It deletes
    /// itself when it ends; a parent owns it until then.
    DeviceSearchRetry(int intervalMs, int limit, std::function<bool()> deviceCurrent,
                      std::function<void()> search, QObject* parent = nullptr);
    ~DeviceSearchRetry() override;

    void start();
    int attempts() const { return m_attempts; }

private:
    void onTick();
    void finish();

    QTimer* m_timer;
    const int m_limit;
    int m_attempts = 0;
    std::function<bool()> m_deviceCurrent;
    std::function<void()> m_search;
};
