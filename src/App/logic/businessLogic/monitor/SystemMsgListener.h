#pragma once

#include "device/IDeviceListener.h"

/// Turns keyboard-hook key events into key events of a device whose keys arrive as keyboard keys.
class SystemMsgListener : public IDeviceListener {
    Q_OBJECT
public:
    explicit SystemMsgListener(DeviceContext* context);
    ~SystemMsgListener() override;

    void startListen() override;
    void stopListen() override;
};
