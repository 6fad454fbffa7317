/*
 * Only constructs the QObject base with its parent; every slot is pure virtual.
 */
#include "logic/businessLogic/workflow/device/v1/IAudioDevice.h"

IAudioDevice::IAudioDevice(QObject* parent) : QObject(parent) {}

IAudioDevice::~IAudioDevice() = default;
