#pragma once

#include "platform/BleGattDescriptor.h"

#include <QLowEnergyDescriptor>

#include <memory>

class BluezGattService;

/// One descriptor of a Qt Bluetooth characteristic.
class BluezGattDescriptor : public BleGattDescriptor {
public:
    BluezGattDescriptor(std::shared_ptr<BluezGattService> service,
                        const QLowEnergyDescriptor& descriptor);

    QUuid uuid() const override { return m_uuid; }
    /// For the configuration descriptor the daemon starts or stops notifications instead.
    int writeValue(const QByteArray& value) override;

private:
    std::shared_ptr<BluezGattService> m_service;
    QLowEnergyDescriptor m_descriptor;
    QUuid m_uuid;
};
