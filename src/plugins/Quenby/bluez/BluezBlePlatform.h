#pragma once

#include "platform/BlePlatform.h"

#include <memory>

class BluezBleThread;

/// The system's Bluetooth LE stack: Qt Bluetooth on the BlueZ daemon, and the daemon's
/// D-Bus objects where Qt Bluetooth has no call.
class BluezBlePlatform : public BlePlatform {
public:
    /// Every blocking call ends with an error after the time limit.
    explicit BluezBlePlatform(int timeoutMs = 15000);
    ~BluezBlePlatform() override;

    bool hasDefaultAdapter() override;
    QString deviceSelector() override;
    QVector<BleDeviceEntry> findAllDevices(const QString& selector) override;
    std::shared_ptr<BleDeviceWatcher> createWatcher(const QString& selector) override;
    std::shared_ptr<BleDeviceLink> openDevice(const QString& id) override;
    QUuid clientConfigurationDescriptorUuid() const override;

private:
    std::shared_ptr<BluezBleThread> m_thread;
};
