#pragma once

#include "BleGattCharacteristic.h"

#include <QUuid>
#include <QVector>

#include <memory>

/// A GATT service of an opened device; blocking calls throw CommException on failure.
class BleGattService {
public:
    virtual ~BleGattService() = default;

    virtual QUuid uuid() const = 0;
    /// Empty when another application holds the service.
    virtual QVector<std::shared_ptr<BleGattCharacteristic>> characteristics() = 0;
};
