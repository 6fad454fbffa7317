#pragma once

#include "BleGattService.h"

#include <QVector>

#include <functional>
#include <memory>

/// An opened Bluetooth LE device; blocking calls throw CommException on failure.
class BleDeviceLink {
public:
    using StatusHandler = std::function<void(bool connected)>;

    virtual ~BleDeviceLink() = default;

    virtual quint64 address() const = 0;
    virtual bool isConnected() const = 0;
    /// Adds a handler called on every change of the connection status, on a platform thread.
    virtual void subscribeConnectionStatus(StatusHandler handler) = 0;
    virtual QVector<std::shared_ptr<BleGattService>> services() = 0;
    /// Lets go of this program's hold on the device. The system's own connection stays.
    virtual void close() = 0;
};
