#pragma once

#include "platform/BleGattCharacteristic.h"

#include <QLowEnergyCharacteristic>
#include <QUuid>

#include <memory>

class BluezGattService;

/// One characteristic of a Qt Bluetooth service; what it is never changes, so it is read once.
class BluezGattCharacteristic : public BleGattCharacteristic {
public:
    /// Made on the Bluetooth thread.
    BluezGattCharacteristic(std::shared_ptr<BluezGattService> service,
                            const QLowEnergyCharacteristic& characteristic);

    QUuid uuid() const override { return m_uuid; }
    int properties() const override { return m_properties; }
    QVector<std::shared_ptr<BleGattDescriptor>> descriptors() override { return m_descriptors; }
    /// With response when the characteristic allows it (the daemon then does long writes
    /// for values past the link's packet size), else without.
    int writeValue(const QByteArray& value) override;
    void startWriteValue(const QByteArray& value) override;
    void subscribeValueChanged(ValueHandler handler) override;

private:
    std::shared_ptr<BluezGattService> m_service;
    QLowEnergyCharacteristic m_characteristic;
    QUuid m_uuid;
    int m_properties;
    QVector<std::shared_ptr<BleGattDescriptor>> m_descriptors;
};
