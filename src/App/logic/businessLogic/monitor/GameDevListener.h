#pragma once

#include "device/IDeviceListener.h"

/// Reads the gaming mouse, which identifies itself through reports of its own.
class GameDevListener : public IDeviceListener {
    Q_OBJECT
public:
    explicit GameDevListener(DeviceContext* context);
    ~GameDevListener() override;

    void startListen() override;
    void stopListen() override;
};
