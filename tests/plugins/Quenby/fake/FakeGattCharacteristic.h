/*
 * A BleGattCharacteristic with fixed uuid, properties and descriptors. Waited writes run an
 * optional hook, are recorded and return a status a test can set; unwaited writes are only
 * recorded and counted. Value handlers are kept so notify can deliver data, and handlerCount shows
 * how many subscriptions were made. One mutex guards all changing state, and hooks and handlers
 * are always run with it released.
 */
#pragma once

#include "CommException.h"
#include "platform/BleGattCharacteristic.h"

#include <QVector>

#include <functional>
#include <mutex>
#include <vector>

/// A scripted characteristic: records writes, answers with a set status and delivers
/// notifications that a test sends to every subscribed handler.
class FakeGattCharacteristic : public BleGattCharacteristic {
public:
    FakeGattCharacteristic(const QUuid& uuid, int properties,
                           QVector<std::shared_ptr<BleGattDescriptor>> descriptors = {})
        : m_uuid(uuid), m_properties(properties), m_descriptors(std::move(descriptors)) {}

    QUuid uuid() const override { return m_uuid; }
    int properties() const override { return m_properties; }
    QVector<std::shared_ptr<BleGattDescriptor>> descriptors() override { return m_descriptors; }

    // The hook runs outside the lock, so it may call setStatus or other members; the status is
    // read afterwards, so a hook that changes it changes this write's answer.
    int writeValue(const QByteArray& value) override {
        std::function<void(const QByteArray&)> hook;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            hook = m_beforeWrite;
        }
        if (hook)
            hook(value);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_writes.append(value);
        return m_status;
    }
    // No hook and no status: the value is recorded and counted as not waited for.
    void startWriteValue(const QByteArray& value) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_writes.append(value);
        ++m_unwaitedWrites;
    }
    // Handlers are never removed.
    void subscribeValueChanged(ValueHandler handler) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handlers.push_back(std::move(handler));
    }

    /// Sends one notification to every handler, on the calling thread.
    void notify(const QByteArray& value) {
        std::vector<ValueHandler> handlers;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            handlers = m_handlers;
        }
        for (const ValueHandler& handler : handlers)
            handler(value);
    }
    /// Runs before each waited write, on the writing thread.
    void setBeforeWrite(std::function<void(const QByteArray&)> hook) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_beforeWrite = std::move(hook);
    }
    void setStatus(int status) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_status = status;
    }
    QVector<QByteArray> writes() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An unshared copy: Qt's relaxed share count would otherwise look like a race.
        QVector<QByteArray> copy = m_writes;
        copy.detach();
        return copy;
    }
    int unwaitedWrites() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_unwaitedWrites;
    }
    int handlerCount() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_handlers.size());
    }

private:
    QUuid m_uuid;
    int m_properties;
    QVector<std::shared_ptr<BleGattDescriptor>> m_descriptors;
    mutable std::mutex m_mutex;
    // Returned by waited writes until setStatus changes it.
    int m_status = 0;
    int m_unwaitedWrites = 0;
    QVector<QByteArray> m_writes;
    std::vector<ValueHandler> m_handlers;
    std::function<void(const QByteArray&)> m_beforeWrite;
};
