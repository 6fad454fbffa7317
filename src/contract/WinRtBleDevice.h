#pragma once

#include "GorskGlobal.h"

#include <QMetaType>
#include <QString>
#include <QVector>

/// One Bluetooth LE device as the Bluetooth plug-in and the program name it.
struct GORSK_EXPORT WinRtBleDevice {
    WinRtBleDevice();
    WinRtBleDevice(const WinRtBleDevice& other);
    WinRtBleDevice(WinRtBleDevice&& other) noexcept;
    WinRtBleDevice& operator=(const WinRtBleDevice& other);
    WinRtBleDevice& operator=(WinRtBleDevice&& other) noexcept;
    ~WinRtBleDevice();

    /// The device address: the text after the last "-" of the id, or the whole id without one.
    QString getAddress() const;

    QString deviceId;    ///< "<adapter>-AA:BB:CC:DD:EE:FF"
    QString deviceName;  ///< advertised name
    QString serviceUuid; ///< GATT service through which the device was matched
};

// Not declared movable on purpose: containers copy records one by one.
// QVector<WinRtBleDevice> needs no declaration of its own, Qt declares QVector<T> for every
// declared T (name "QVector<WinRtBleDevice>", with the sequential-iterable converter).
Q_DECLARE_METATYPE(WinRtBleDevice)

/// Registers "WinRtBleDevice" and "QVector<WinRtBleDevice>" by name; later calls do nothing.
GORSK_EXPORT void registerWinRtBleDeviceMetaTypes();
