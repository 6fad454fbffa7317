#pragma once

#include "device/IDeviceFactory.h"

/// The factory of the kind "zorvikmouse": loads its products and creates a Zorvik mouse's
/// logic, settings record and microphone.
class ZorvikMouseFactory : public IDeviceFactory {
public:
    ZorvikMouseFactory();
    ~ZorvikMouseFactory();

    void initialize() override;
    QString name() override;
    void createDevice(DeviceContext* context) override;
};
