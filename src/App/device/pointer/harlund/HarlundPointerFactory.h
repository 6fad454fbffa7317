#pragma once

#include "device/IDeviceFactory.h"

/// The factory of the Harlund pointer. It loads no product folder of its own: its products
/// come from whoever hands it configuration folders.
class HarlundPointerFactory : public IDeviceFactory {
public:
    HarlundPointerFactory();
    ~HarlundPointerFactory();

    QString name() override;
    /// Logic, settings record and microphone; the device type and links stay as they were.
    void createDevice(DeviceContext* context) override;
};
