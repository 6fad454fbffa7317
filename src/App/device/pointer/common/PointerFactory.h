#pragma once

#include "device/IDeviceFactory.h"

/// The factory of the kind "pointer": loads the pointer products and creates a pointer's logic,
/// settings record and microphone.
class PointerFactory : public IDeviceFactory {
public:
    PointerFactory();
    ~PointerFactory();

    void initialize() override;
    QString name() override;
    void createDevice(DeviceContext* context) override;
};
