#pragma once

#include "WinRtBleDevice.h"
#include "platform/BleDeviceLink.h"
#include "platform/BleGattCharacteristic.h"

#include <QVector>

#include <memory>

/// One accepted device: what the host knows of it, the opened link and the write targets.
/// Fields change only under the plug-in's device-table mutex.
struct BleDeviceRecord {
    WinRtBleDevice device;
    std::shared_ptr<BleDeviceLink> link;
    /// The characteristics of the last accepted service: where writes go.
    QVector<std::shared_ptr<BleGattCharacteristic>> characteristics;
};
