#pragma once

#include <QByteArray>
#include <QUuid>

/// A GATT descriptor as the plug-in sees it; blocking calls throw CommException on failure.
class BleGattDescriptor {
public:
    virtual ~BleGattDescriptor() = default;

    virtual QUuid uuid() const = 0;
    /// Writes the value and waits for the device; returns the communication status, 0 success.
    virtual int writeValue(const QByteArray& value) = 0;
};
