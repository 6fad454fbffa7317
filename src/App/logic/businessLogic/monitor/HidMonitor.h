#pragma once

#include <QObject>
#include <QTimer>

class DeviceContext;
class IDeviceListener;

/// Finds the HID devices a factory recognises, gives each its context and listener, and
/// rebuilds a device whose listener asks for it. Lives on the GUI thread.
class HidMonitor : public QObject {
    Q_OBJECT
public:
    /// How long after a listener's request its device is rebuilt.
    static constexpr int kResetDelayMs = 200;

    explicit HidMonitor(QObject* parent = nullptr);
    ~HidMonitor() override;

    /// One scan; devices already listening are left alone.
    void searchDevices();
    /// One scan after the delay, counted from the last call.
    void restartTimer(int delayMs);
    /// Drops the device from the registries, deletes its context and scans again.
    void resetContext(DeviceContext* context);

signals:
    void newDevice(DeviceContext* context);
    void removeDevice(DeviceContext* context);

public slots:
    void onResetListener(DeviceContext* context);

private:
    void connectListener(IDeviceListener* listener);

    QTimer rescanTimer;
};

/// The process's one monitor.
HidMonitor* hidMonitor();
