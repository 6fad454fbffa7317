#pragma once

#include "device/IDeviceFactory.h"

/// The factory of the kind "mouse": loads the mouse products and creates a mouse's logic,
/// settings record and microphone.
class MouseFactory : public IDeviceFactory {
public:
    MouseFactory();
    ~MouseFactory();

    void initialize() override;
    QString name() override;
    void createDevice(DeviceContext* context) override;
};
