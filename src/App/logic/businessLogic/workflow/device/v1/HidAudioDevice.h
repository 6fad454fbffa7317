#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/workflow/device/v1/IAudioDevice.h"

/// The microphone of a HID device: the capture source bound to one device context.
class HidAudioDevice : public IAudioDevice, public ContextContainer {
    Q_OBJECT
public:
    explicit HidAudioDevice(DeviceContext* context, QObject* parent = nullptr);
    ~HidAudioDevice() override;
};
