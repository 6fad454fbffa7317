/*
 * Helpers that build the fake stack's descriptors, characteristics, services and devices in one
 * call each. A characteristic built here always carries two descriptors: one with another fixed
 * uuid, then a configuration descriptor whose write status is scriptable. A device id is the
 * adapter prefix followed by the address text.
 */
#pragma once

#include "FakeBlePlatform.h"
#include "FakeGattCharacteristic.h"
#include "FakeGattDescriptor.h"
#include "FakeGattService.h"

#include <QBluetoothAddress>

// Short ways to script the fake stack's devices in tests and benchmarks.
namespace fakeble {

inline const QString kAdapter = QStringLiteral("BluetoothLE#BluetoothLEaa:bb:cc:dd:ee:ff-");
inline const QString kMatched = QStringLiteral("{0000fff0-0000-1000-8000-00805f9b34fb}");
inline const QString kOther = QStringLiteral("{0000180f-0000-1000-8000-00805f9b34fb}");

inline std::shared_ptr<FakeGattDescriptor> configuration(int status = 0) {
    // Uses the platform's configuration uuid, so code that looks up that uuid finds this
    // descriptor; status is what each write to it returns.
    return std::make_shared<FakeGattDescriptor>(FakeBlePlatform::configurationUuid(), status);
}

inline std::shared_ptr<FakeGattCharacteristic> characteristic(const QString& uuid, int properties,
                                                              int configurationStatus = 0) {
    // The configuration descriptor is second in the list, after a descriptor with a different
    // uuid.
    return std::make_shared<FakeGattCharacteristic>(
        QUuid(uuid), properties,
        QVector<std::shared_ptr<BleGattDescriptor>>{
            std::make_shared<FakeGattDescriptor>(
                QUuid(QStringLiteral("{00002901-0000-1000-8000-00805f9b34fb}"))),
            configuration(configurationStatus)});
}

inline std::shared_ptr<FakeGattService>
service(const QString& uuid, QVector<std::shared_ptr<BleGattCharacteristic>> characteristics) {
    return std::make_shared<FakeGattService>(QUuid(uuid), std::move(characteristics));
}

/// A device whose id ends in the given address, as the system's ids do.
inline std::shared_ptr<FakeBleDevice> device(const QString& address, const QString& name,
                                             bool connected,
                                             QVector<std::shared_ptr<BleGattService>> services) {
    // The numeric address is parsed from the same text, so "aa:bb:cc:dd:ee:01" gives an id ending
    // in that text and the matching 64-bit value.
    return std::make_shared<FakeBleDevice>(BleDeviceEntry{kAdapter + address, name},
                                           QBluetoothAddress(address).toUInt64(), connected,
                                           std::move(services));
}

} // namespace fakeble
