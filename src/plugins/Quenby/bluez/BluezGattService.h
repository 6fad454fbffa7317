#pragma once

#include "platform/BleGattService.h"

#include <QUuid>

#include <memory>

class BluezBleThread;
class QLowEnergyService;

/// One GATT service object of Qt Bluetooth, owned here and deleted on the Bluetooth thread.
class BluezGattService : public BleGattService,
                         public std::enable_shared_from_this<BluezGattService> {
public:
    /// Made on the Bluetooth thread.
    BluezGattService(std::shared_ptr<BluezBleThread> thread, QLowEnergyService* service);
    ~BluezGattService() override;

    QUuid uuid() const override { return m_uuid; }
    QVector<std::shared_ptr<BleGattCharacteristic>> characteristics() override;

    const std::shared_ptr<BluezBleThread>& thread() const { return m_thread; }
    /// Thread only.
    QLowEnergyService* service() const { return m_service; }

private:
    std::shared_ptr<BluezBleThread> m_thread;
    QLowEnergyService* m_service;
    QUuid m_uuid;
};
