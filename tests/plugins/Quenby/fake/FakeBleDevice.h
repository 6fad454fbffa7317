/*
 * A BleDeviceLink whose address, connection state and services are fixed by the test, with a
 * switch FakeBlePlatform checks before opening it and one that makes the services query throw.
 * Status handlers are kept so setConnected can fire them, and close only counts calls so tests can
 * see how often the device was closed.
 */
#pragma once

#include "CommException.h"
#include "platform/BleDeviceEntry.h"
#include "platform/BleDeviceLink.h"

#include <atomic>
#include <mutex>
#include <vector>

/// A scripted device. Every open of its id hands out this one object, so status handlers of
/// several scans gather here, as they would on one system device.
class FakeBleDevice : public BleDeviceLink {
public:
    FakeBleDevice(BleDeviceEntry entry, quint64 address, bool connected,
                  QVector<std::shared_ptr<BleGattService>> services = {})
        : m_entry(std::move(entry)), m_address(address), m_connected(connected),
          m_services(std::move(services)) {}

    const BleDeviceEntry& entry() const { return m_entry; }
    quint64 address() const override { return m_address; }
    bool isConnected() const override { return m_connected.load(); }
    void subscribeConnectionStatus(StatusHandler handler) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handlers.push_back(std::move(handler));
    }
    QVector<std::shared_ptr<BleGattService>> services() override {
        // The services query throws a CommException while the switch is on, which the scan must
        // log and survive.
        if (m_failServices)
            throw CommException(QStringLiteral("services query failed"));
        return m_services;
    }
    void close() override { ++m_closes; }

    /// Changes the status and tells every handler, on the calling thread.
    void setConnected(bool connected) {
        m_connected = connected;
        // Handlers are copied under the lock and run after it is released, so a handler may
        // subscribe again or count handlers without deadlock.
        std::vector<StatusHandler> handlers;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            handlers = m_handlers;
        }
        for (const StatusHandler& handler : handlers)
            handler(connected);
    }
    // The device does not act on this flag itself; FakeBlePlatform::openDevice reads it and
    // throws.
    void setFailOpen(bool fail) { m_failOpen = fail; }
    bool failOpen() const { return m_failOpen; }
    void setFailServices(bool fail) { m_failServices = fail; }
    int closes() const { return m_closes.load(); }
    int statusHandlers() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_handlers.size());
    }

private:
    BleDeviceEntry m_entry;
    quint64 m_address;
    std::atomic<bool> m_connected;
    QVector<std::shared_ptr<BleGattService>> m_services;
    std::atomic<bool> m_failOpen{false};
    std::atomic<bool> m_failServices{false};
    std::atomic<int> m_closes{0};
    mutable std::mutex m_mutex;
    std::vector<StatusHandler> m_handlers;
};
