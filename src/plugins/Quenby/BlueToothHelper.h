#pragma once

#include "BleDeviceRecord.h"
#include "BlueToothHelperInteface.h"
#include "IOtaNotify.h"
#include "OtaImp.h"
#include "platform/BlePlatform.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>

class SerialJobQueue;
class WorkerThreads;

/// The Bluetooth LE plug-in object: scans for the host's devices, sets up their GATT
/// notifications, carries data both ways and runs firmware updates.
class BlueToothHelper : public BlueToothHelperInteface, public IOtaNotify {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.interface.plugin.DbConnProxy")
    Q_INTERFACES(BlueToothHelperInteface)
public:
    /// Works on the system's Bluetooth stack.
    BlueToothHelper();
    explicit BlueToothHelper(std::shared_ptr<BlePlatform> platform);
    /// Waits for running scans, listings and writes; closes no device link.
    ~BlueToothHelper() override;

    void setFilters(DeviceFilter deviceFilter, ServiceFilter serviceFilter) override;
    void setLogCallback(LogCallback callback) override;
    void scanBleDevices() override;
    void disconnectDevice(const QString& deviceId) override;
    void writeData(const QString& deviceId, const QByteArray& data) override;
    void registerDeviceChange(DeviceChangeCallback callback) override;
    void getBleDevices(bool connectedOnly) override;
    void upgradeFirmware(QString filePath, int fileSize) override;

    void sendData(const QByteArray& packet) override;
    void sendData(const unsigned char* data, int length) override;
    void notifyProgress(int percent) override;
    void clearChars() override;

    /// Parts of a scan, public for the scan's own thread and for tests.
    void setupDataService(const QString& deviceId, const std::shared_ptr<BleGattService>& service);
    void setupOtaService(const std::shared_ptr<BleGattService>& service);

    /// The firmware engine, so that tests can drive its clock.
    OtaImp& otaImp() { return *m_ota; }
    /// A copy of the table's record for the id; empty when the id is not there.
    std::shared_ptr<const BleDeviceRecord> findRecord(const QString& deviceId) const;

private:
    /// The data-trace log type, which the contract's enumeration does not name.
    static constexpr int DataTrace = 3;

    void runScan();
    void scanEntry(const BleDeviceEntry& entry, int& visitedServices);
    void setupMatchedService(const std::shared_ptr<BleDeviceRecord>& record, const QString& uuid,
                             const std::shared_ptr<BleGattService>& service);
    void enableNotifications(const std::shared_ptr<BleGattCharacteristic>& characteristic,
                             bool stopAtConfiguration);
    void listDevices(bool connectedOnly);
    void writeNow(const QString& deviceId, const QByteArray& data);
    void sendPacket(const QByteArray& packet, bool reboot, int logType, const QString& attempt);

    void onConnectionStatus(const QString& deviceId, bool connected);
    void onMatchedNotification(const std::weak_ptr<BleDeviceRecord>& record,
                               const QByteArray& data);
    void onDataNotification(const QString& deviceId, const QByteArray& data);
    void onOtaNotification(const QByteArray& data);

    /// Calls the log callback, building the text only when one is set.
    template <typename MakeText> void log(int type, MakeText makeText) const;
    bool acceptsDevice(const WinRtBleDevice& device) const;
    bool acceptsService(const WinRtBleDevice& device, const QString& uuid) const;
    /// Wraps a platform handler so that it does nothing once this object is going away and
    /// never lets an exception out into the platform.
    template <typename Handler> auto guarded(Handler handler);
    void runJob(std::function<void()> job);

    std::shared_ptr<BlePlatform> m_platform;
    std::unique_ptr<OtaImp> m_ota;
    std::unique_ptr<SerialJobQueue> m_writer;
    /// Scans and listings, each on a thread that ends with it.
    std::unique_ptr<WorkerThreads> m_jobs;

    mutable std::mutex m_tableMutex;
    std::map<QString, std::shared_ptr<BleDeviceRecord>> m_devices;

    mutable std::mutex m_charMutex;
    std::shared_ptr<BleGattCharacteristic> m_dataNotify;
    std::shared_ptr<BleGattCharacteristic> m_otaWrite;
    std::shared_ptr<BleGattCharacteristic> m_otaNotify;

    mutable std::mutex m_callbackMutex;
    std::mutex m_watcherMutex;
    std::shared_ptr<BleDeviceWatcher> m_watcher;
    std::mutex m_upgradeMutex;

    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
