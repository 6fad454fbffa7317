#pragma once

#include <QString>

/// One entry of the system's Bluetooth LE device list: the platform id and the device name.
struct BleDeviceEntry {
    QString id;
    QString name;
};
