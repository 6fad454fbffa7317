/*
 * A BlePlatform whose adapter flag, device list and list failure are set by the test. Device
 * lookups return the FakeBleDevice objects added, so a test keeps handles on what the helper
 * opens, and every watcher created is kept so watchers() can hand it to the test to fire events.
 * One mutex guards the device and watcher lists; the two flags are atomic.
 */
#pragma once

#include "CommException.h"
#include "FakeBleDevice.h"
#include "FakeDeviceWatcher.h"
#include "platform/BlePlatform.h"

#include <QBluetoothUuid>

#include <atomic>
#include <mutex>

/// A scripted Bluetooth LE stack for tests: an adapter or none, a device list, failures on
/// request, and watchers the test can fire.
class FakeBlePlatform : public BlePlatform {
public:
    static QUuid configurationUuid() {
        return QBluetoothUuid(QBluetoothUuid::ClientCharacteristicConfiguration);
    }

    bool hasDefaultAdapter() override { return m_adapter.load(); }
    QString deviceSelector() override { return QStringLiteral("fake-selector"); }
    QVector<BleDeviceEntry> findAllDevices(const QString& selector) override {
        // Throws for any selector other than the one deviceSelector gives, so a helper must pass
        // that string through.
        if (m_failList || selector != deviceSelector())
            throw CommException(QStringLiteral("device list failed"));
        QVector<BleDeviceEntry> entries;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& device : m_devices)
            entries.append(device->entry());
        return entries;
    }
    // The selector is ignored; each call makes a new watcher.
    std::shared_ptr<BleDeviceWatcher> createWatcher(const QString&) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_watchers.push_back(std::make_shared<FakeDeviceWatcher>());
        return m_watchers.back();
    }
    std::shared_ptr<BleDeviceLink> openDevice(const QString& id) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The first device whose entry id matches exactly is returned, the same shared object each
        // time; an unknown id throws.
        for (const auto& device : m_devices) {
            if (device->entry().id == id) {
                if (device->failOpen())
                    throw CommException(QStringLiteral("open failed"));
                return device;
            }
        }
        throw CommException(QStringLiteral("no such device"));
    }
    QUuid clientConfigurationDescriptorUuid() const override { return configurationUuid(); }

    void setAdapter(bool present) { m_adapter = present; }
    void setFailList(bool fail) { m_failList = fail; }
    void addDevice(std::shared_ptr<FakeBleDevice> device) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_devices.push_back(std::move(device));
    }
    std::vector<std::shared_ptr<FakeDeviceWatcher>> watchers() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_watchers;
    }

private:
    std::atomic<bool> m_adapter{true};
    std::atomic<bool> m_failList{false};
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<FakeBleDevice>> m_devices;
    std::vector<std::shared_ptr<FakeDeviceWatcher>> m_watchers;
};
