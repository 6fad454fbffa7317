#pragma once

#include "device/IDeviceListener.h"

/// Carries a Bluetooth LE device's frames and commands through the Bluetooth plug-in.
class WinRtBleListener : public IDeviceListener {
    Q_OBJECT
public:
    explicit WinRtBleListener(DeviceContext* context);
    ~WinRtBleListener() override;

    void startListen() override;
    void stopListen() override;
};
