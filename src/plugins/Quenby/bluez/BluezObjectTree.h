#pragma once

#include "platform/BleDeviceEntry.h"

#include <QMap>
#include <QString>
#include <QVariantMap>
#include <QVector>

/// A snapshot of the objects the system's Bluetooth daemon publishes: adapters and devices
/// with their properties, and the platform ids the plug-in gives devices.
class BluezObjectTree {
public:
    static const QString Service;
    static const QString DeviceInterface;
    static const QString AdapterInterface;

    /// Asks the daemon for all its objects; throws CommException when it cannot be reached.
    static BluezObjectTree fetch(int timeoutMs);
    /// Reads one GetManagedObjects answer; malformed parts are skipped.
    static BluezObjectTree fromReply(const QVariant& reply);

    /// "BluetoothLE#BluetoothLE<adapter>-<device>", both addresses lower-case.
    static QString deviceId(const QString& adapterAddress, const QString& deviceAddress);
    /// The device address of an object path ".../dev_AA_BB_CC_DD_EE_FF", empty for others.
    static QString addressFromPath(const QString& path);
    static QString adapterPathOf(const QString& devicePath);

    /// Paired Bluetooth LE devices, in object path order.
    QVector<BleDeviceEntry> pairedLeDevices() const;
    /// The entry for one device object; empty id when the path is no device.
    BleDeviceEntry entryFor(const QString& devicePath) const;
    /// The path of the device with this id, or empty.
    QString pathOf(const QString& id) const;
    QVariantMap deviceProperties(const QString& path) const;
    QString adapterAddress(const QString& adapterPath) const;

    void add(const QString& path, const QString& interface, const QVariantMap& properties);

private:
    QMap<QString, QMap<QString, QVariantMap>> m_objects;
};
