#pragma once

#include <QJsonObject>
#include <QString>

class DeviceContext;

/// The description of a device that the device login sends to the backend.
struct DeviceLoginInfo {
    QString sn;
    /// 9999999: the device reported no model.
    int model = 9999999;
    /// "0x" and four lower-case hexadecimal digits; USB devices only.
    QString vid;
    QString pid;
    /// Bluetooth LE devices only.
    QString uuid;
    QString bleMac;
    QString platform = QStringLiteral("Windows");
    QString product;
    QString version;
    QString category;

    /// From the context's hardware record and identification entry; a missing part leaves
    /// its fields at their initial values.
    static DeviceLoginInfo fromContext(const DeviceContext* context);
    /// "0x%1" with the value as four lower-case hexadecimal digits, zero-filled.
    static QString hexId(int value);
    /// All ten fields, model as a number.
    QJsonObject toJson() const;
};
