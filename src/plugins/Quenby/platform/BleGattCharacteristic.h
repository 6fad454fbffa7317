#pragma once

#include "BleGattDescriptor.h"

#include <QByteArray>
#include <QUuid>
#include <QVector>

#include <functional>
#include <memory>

/// A GATT characteristic as the plug-in sees it; blocking calls throw CommException on failure.
class BleGattCharacteristic {
public:
    /// Property bits the plug-in tests.
    enum Property { WriteWithoutResponse = 0x04, Write = 0x08 };
    using ValueHandler = std::function<void(const QByteArray& value)>;

    virtual ~BleGattCharacteristic() = default;

    virtual QUuid uuid() const = 0;
    virtual int properties() const = 0;
    virtual QVector<std::shared_ptr<BleGattDescriptor>> descriptors() = 0;
    /// Writes the value with the platform's default write kind and waits for the outcome;
    /// returns the communication status, 0 success.
    virtual int writeValue(const QByteArray& value) = 0;
    /// Starts the same write without waiting for its outcome.
    virtual void startWriteValue(const QByteArray& value) = 0;
    /// Adds a handler called with the bytes of each notification, on a platform thread. Handlers
    /// stay as long as this object lives.
    virtual void subscribeValueChanged(ValueHandler handler) = 0;
};
