#pragma once

#include "platform/BleDeviceLink.h"

#include <QBluetoothAddress>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

class BluezBleThread;
class BluezPropertiesListener;

/// A paired device known to the system's Bluetooth daemon. GATT goes through the process's one
/// controller for the device, so a device the system already holds is attached, not dialled.
class BluezDeviceLink : public BleDeviceLink {
public:
    /// Made on the Bluetooth thread.
    BluezDeviceLink(std::shared_ptr<BluezBleThread> thread, const QString& path,
                    const QBluetoothAddress& remote, const QBluetoothAddress& local,
                    bool connected);
    ~BluezDeviceLink() override;

    quint64 address() const override { return m_remote.toUInt64(); }
    bool isConnected() const override { return m_connected->load(); }
    void subscribeConnectionStatus(StatusHandler handler) override;
    QVector<std::shared_ptr<BleGattService>> services() override;
    /// Stops this link's status events. The controller and the system's connection stay.
    void close() override;

private:
    std::shared_ptr<BluezBleThread> m_thread;
    QBluetoothAddress m_remote;
    QBluetoothAddress m_local;
    /// Shared with the listener's handler, which may outlive this object by a queued call.
    std::shared_ptr<std::atomic<bool>> m_connected;
    QPointer<BluezPropertiesListener> m_listener;
};
