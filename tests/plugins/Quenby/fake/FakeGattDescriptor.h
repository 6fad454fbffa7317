/*
 * Test descriptor with a fixed uuid: each write is appended under the mutex and answered with the
 * status given at construction, and writes() returns a copy of all of them, oldest first.
 */
#pragma once

#include "CommException.h"
#include "platform/BleGattDescriptor.h"

#include <QVector>

#include <atomic>
#include <mutex>

/// A scripted descriptor: answers writes with a set status and records them.
class FakeGattDescriptor : public BleGattDescriptor {
public:
    explicit FakeGattDescriptor(const QUuid& uuid, int status = 0)
        : m_uuid(uuid), m_status(status) {}

    QUuid uuid() const override { return m_uuid; }
    int writeValue(const QByteArray& value) override {
        // The same lock guards writes(), so a test can read the list while writes come from
        // another thread.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_writes.append(value);
        return m_status;
    }

    QVector<QByteArray> writes() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_writes;
    }

private:
    QUuid m_uuid;
    int m_status;
    mutable std::mutex m_mutex;
    QVector<QByteArray> m_writes;
};
