#pragma once

#include "BleDeviceEntry.h"

#include <functional>

/// Watches the system's Bluetooth LE device list.
class BleDeviceWatcher {
public:
    using EntryHandler = std::function<void(const BleDeviceEntry& entry)>;

    virtual ~BleDeviceWatcher() = default;

    virtual void subscribeAdded(EntryHandler handler) = 0;
    /// The entry carries the id only.
    virtual void subscribeUpdated(EntryHandler handler) = 0;
    /// The entry carries the id only.
    virtual void subscribeRemoved(EntryHandler handler) = 0;
    /// Throws CommException when the watcher cannot start or already runs.
    virtual void start() = 0;
};
