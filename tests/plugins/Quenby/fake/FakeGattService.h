/*
 * Test service holding a fixed uuid and characteristic list; characteristics() returns a copy of
 * that list, or throws a CommException when built with failQuery set.
 */
#pragma once

#include "CommException.h"
#include "platform/BleGattService.h"

/// A scripted service; its characteristic query can be made to fail.
class FakeGattService : public BleGattService {
public:
    FakeGattService(const QUuid& uuid, QVector<std::shared_ptr<BleGattCharacteristic>> chars,
                    bool failQuery = false)
        : m_uuid(uuid), m_characteristics(std::move(chars)), m_failQuery(failQuery) {}

    QUuid uuid() const override { return m_uuid; }
    QVector<std::shared_ptr<BleGattCharacteristic>> characteristics() override {
        // The flag is fixed at construction, so every query of such a service fails.
        if (m_failQuery)
            throw CommException(QStringLiteral("characteristics query failed"));
        return m_characteristics;
    }

private:
    QUuid m_uuid;
    QVector<std::shared_ptr<BleGattCharacteristic>> m_characteristics;
    bool m_failQuery;
};
