#pragma once

#include "WinRtBleDevice.h"
#include "device/IDeviceListener.h"

#include <QByteArray>

/// Carries a Bluetooth LE device's notifications and commands through the Bluetooth plug-in;
/// it has no thread of its own, notifications arrive queued on its owner's thread.
class WinRtBleListener : public IDeviceListener {
    Q_OBJECT
public:
    /// Asks the device to identify itself at once.
    explicit WinRtBleListener(DeviceContext* context);
    ~WinRtBleListener() override;

    void startListen() override;
    void stopListen() override;
    void write(QByteArray bytes) override;
    void refresh() override;
    void paste() override;
    void enter() override;
    void scale(int value) override;
    void edge(int value) override;
    void smooth(int value) override;
    void fingerLeftSwing(int value) override;
    void fingerRightSwing(int value) override;
    void osReport() override;
    void requestStatus() override;
    void writeMode(int mode) override;

public slots:
    void onReceiveBleData(WinRtBleDevice device, QByteArray data);

private:
    /// Sends the hexadecimal command (with the argument's low byte appended) and returns it.
    QByteArray send(const char* hex);
    QByteArray send(const char* hex, int argument);
    void sortNotification(const QByteArray& data);
    void handleReplyOrKey(const QByteArray& data);
};
