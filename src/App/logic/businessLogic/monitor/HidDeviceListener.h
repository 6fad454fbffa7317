#pragma once

#include "device/IDeviceListener.h"

/// Reads a USB HID device's reports on its own thread and writes its commands.
class HidDeviceListener : public IDeviceListener {
    Q_OBJECT
public:
    explicit HidDeviceListener(DeviceContext* context);
    ~HidDeviceListener() override;

    void startListen() override;
    void stopListen() override;
};
