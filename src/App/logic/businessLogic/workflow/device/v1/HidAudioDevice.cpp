#include "logic/businessLogic/workflow/device/v1/HidAudioDevice.h"

HidAudioDevice::HidAudioDevice(DeviceContext* context, QObject* parent) : IAudioDevice(parent) {
    setContext(context);
}

HidAudioDevice::~HidAudioDevice() = default;
