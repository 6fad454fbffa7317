/*
 * Connects a BLE platform (BluezBlePlatform by default) to a host through Qt signals and a log
 * callback. Scans and listings run on worker threads: each connected device that the host's filter
 * accepts has its services sorted into a firmware-update service, a data service and host-matched
 * services, and the matched ones become write targets in m_devices under m_tableMutex.
 * Notifications and status changes arrive on platform threads through guarded handlers and become
 * onReceiveBleData, onDisconnectBleDevice or input to m_ota. Host writes pass through one serial
 * queue, while firmware packets from m_ota go to the stored OTA write characteristic.
 */
#include "BlueToothHelper.h"

#include "BleUuids.h"
#include "QsLog.h"
#include "SerialJobQueue.h"
#include "WorkerThreads.h"
#include "bluez/BluezBlePlatform.h"

#include <QDebug>
#include <QFile>

#include <exception>
#include <thread>

namespace {

// Every scan ends with this same text, whichever path it takes.
const QString kScanFinished = QStringLiteral("Bluetooth Scan Finished");

// For example, bytes 0x01 0xab give "Data received:  01ab, count2", with two spaces after the
// colon and none before the count.
QString dataTraceLine(const QByteArray& data) {
    return QStringLiteral("Data received:  ") + QString::fromLatin1(data.toHex()) +
           QStringLiteral(", count") + QString::number(data.size());
}

// Callers pass std::current_exception() from inside a catch, so there is always an exception to
// rethrow; anything not derived from std::exception gets a fixed text.
QString reasonOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

// Delegates with the BlueZ platform; the other constructor accepts any BlePlatform.
BlueToothHelper::BlueToothHelper() : BlueToothHelper(std::make_shared<BluezBlePlatform>()) {}

BlueToothHelper::BlueToothHelper(std::shared_ptr<BlePlatform> platform)
    : m_platform(std::move(platform)), m_ota(std::make_unique<OtaImp>()),
      m_writer(std::make_unique<SerialJobQueue>()), m_jobs(std::make_unique<WorkerThreads>()) {
    qDebug() << "BlueToothHelper winrt init";
}

BlueToothHelper::~BlueToothHelper() {
    // Handlers hold a weak reference to this token: once it is gone and the last running
    // handler has let go of it, no platform thread is inside this object any more.
    std::weak_ptr<int> alive = m_alive;
    // After this reset, no new handler can lock the token; the loop below then waits for handlers
    // that already hold it.
    m_alive.reset();
    while (!alive.expired())
        std::this_thread::yield();
    // The workers, the writer and m_ota are released only after every guarded handler has
    // returned, because onOtaNotification reaches m_ota through this.
    m_jobs.reset();
    m_writer.reset();
    m_ota.reset();
}

// The callback is copied under the lock and called outside it, so it may call setLogCallback
// without deadlock; makeText runs only when a callback is set, so no message text is built
// otherwise.
template <typename MakeText> void BlueToothHelper::log(int type, MakeText makeText) const {
    LogCallback callback;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        if (!m_logCallback)
            return;
        callback = m_logCallback;
    }
    callback(static_cast<LogType>(type), makeText());
}

// Wraps a platform handler. Each call locks the weak token, drops the event if the destructor has
// already reset it, and holds the token while the handler runs, which keeps the destructor
// waiting. Exceptions are logged here instead of escaping into the platform's thread.
template <typename Handler> auto BlueToothHelper::guarded(Handler handler) {
    std::weak_ptr<int> alive = m_alive;
    return [alive, handler](auto&&... args) {
        const std::shared_ptr<int> hold = alive.lock();
        if (!hold)
            return;
        try {
            handler(std::forward<decltype(args)>(args)...);
        } catch (...) {
            QLOG_WARN() << "Bluetooth event handling failed:" << reasonOf(std::current_exception());
        }
    };
}

void BlueToothHelper::runJob(std::function<void()> job) {
    m_jobs->start(std::move(job));
}

// With no device filter set, every device is rejected; the filter runs outside the lock.
bool BlueToothHelper::acceptsDevice(const WinRtBleDevice& device) const {
    DeviceFilter filter;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        filter = m_deviceFilter;
    }
    return filter && filter(device);
}

bool BlueToothHelper::acceptsService(const WinRtBleDevice& device, const QString& uuid) const {
    ServiceFilter filter;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        filter = m_serviceFilter;
    }
    // With no service filter set, every service outside the OTA and data services is ignored.
    return filter && filter(device, uuid);
}

void BlueToothHelper::setFilters(DeviceFilter deviceFilter, ServiceFilter serviceFilter) {
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_deviceFilter = std::move(deviceFilter);
    m_serviceFilter = std::move(serviceFilter);
}

void BlueToothHelper::setLogCallback(LogCallback callback) {
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_logCallback = std::move(callback);
}

// Returns a copy made under the lock, so the caller can read it after the lock is released, and
// later table changes do not show in it; an unknown id gives null.
std::shared_ptr<const BleDeviceRecord> BlueToothHelper::findRecord(const QString& deviceId) const {
    std::unique_lock<std::mutex> lock(m_tableMutex);
    const auto it = m_devices.find(deviceId);
    if (it == m_devices.end())
        return nullptr;
    return std::make_shared<const BleDeviceRecord>(*it->second);
}

// ---- scan

void BlueToothHelper::scanBleDevices() {
    // Returns at once; the scan runs on a worker thread and reports through onFinish.
    runJob([this] { runScan(); });
}

void BlueToothHelper::runScan() {
    log(Detail, [] { return QStringLiteral("BlueToothHelper BLE Device Scan Start"); });
    try {
        // Each early exit also emits onFinish.
        if (!m_platform->hasDefaultAdapter()) {
            log(Detail, [] { return QStringLiteral("No Bluetooth adapter found."); });
            emit onFinish(kScanFinished);
            return;
        }
        log(Detail, [] { return QStringLiteral("BlueToothHelper find BluetoothAdapter"); });
        const QVector<BleDeviceEntry> entries =
            m_platform->findAllDevices(m_platform->deviceSelector());
        if (entries.isEmpty()) {
            qDebug() << "No Connected devices found.";
            log(Detail, [] { return QStringLiteral("No Connected devices found."); });
            emit onFinish(kScanFinished);
            return;
        }
        // Counts every service of accepted, connected devices across all entries, the OTA and data
        // services included; zero is reported as a failure.
        int visitedServices = 0;
        for (const BleDeviceEntry& entry : entries) {
            qDebug().noquote() << "Device ID: " + entry.id;
            qDebug().noquote() << "Device Name: " + entry.name;
            // A failure in one device is logged, and the scan goes on with the next entry.
            try {
                scanEntry(entry, visitedServices);
            } catch (...) {
                QLOG_WARN() << "Bluetooth device" << entry.id
                            << "failed:" << reasonOf(std::current_exception());
                log(Failure, [&] {
                    return QStringLiteral("Exception to connect BLE device (%1)").arg(entry.id);
                });
            }
        }
        if (visitedServices == 0)
            log(Failure, [] { return QStringLiteral("No BLE device connected or matched"); });
    } catch (...) {
        QLOG_WARN() << "Bluetooth scan failed:" << reasonOf(std::current_exception());
        log(Failure, [] { return QStringLiteral("Exception in bluetooth device scan"); });
    }
    // Also reached after the outer catch, so onFinish follows every scan.
    emit onFinish(kScanFinished);
}

// Opens one device and, when it is connected and accepted, sets up each of its services; the
// record enters m_devices only through setupMatchedService.
void BlueToothHelper::scanEntry(const BleDeviceEntry& entry, int& visitedServices) {
    const QString id = entry.id;
    const std::shared_ptr<BleDeviceLink> link = m_platform->openDevice(id);
    const bool connected = link->isConnected();
    qDebug().noquote() << "Device Address: " + QString::number(link->address());
    qDebug().noquote() << "Device Connection Status: " +
                              QString(connected ? "Connected" : "Disconnected");
    qDebug() << "";
    // The status handler is registered even for a disconnected device, before the early return; it
    // only acts on ids that are in the table.
    link->subscribeConnectionStatus(
        guarded([this, id](bool isConnected) { onConnectionStatus(id, isConnected); }));
    if (!connected)
        return;

    WinRtBleDevice device;
    device.deviceId = id;
    device.deviceName = entry.name;
    log(Detail, [&] {
        return "Connected BLE Id - " + id + ", address" + device.getAddress() + ",name " +
               entry.name;
    });
    if (!acceptsDevice(device)) {
        log(Detail, [&] { return "Ignore - Device id: " + id + ",name " + entry.name; });
        return;
    }

    // Until a matched service stores it, this record is reachable only from here; data and OTA
    // services alone never put a device in the table.
    auto record = std::make_shared<BleDeviceRecord>();
    record->device = device;
    record->link = link;
    for (const std::shared_ptr<BleGattService>& service : link->services()) {
        ++visitedServices;
        const QString uuid = BleUuids::text(service->uuid());
        if (BleUuids::same(uuid, BleUuids::otaService())) {
            setupOtaService(service);
        } else if (BleUuids::same(uuid, BleUuids::dataService())) {
            setupDataService(id, service);
        } else {
            WinRtBleDevice current;
            {
                std::unique_lock<std::mutex> lock(m_tableMutex);
                // Read under the lock because an earlier matched service may already have stored
                // the record and set serviceUuid, and handlers read it concurrently; the filter
                // thus sees the serviceUuid of the last matched service.
                current = record->device;
            }
            if (acceptsService(current, uuid))
                setupMatchedService(record, uuid, service);
            else
                log(Detail, [&] { return "Ignore - Service UUID: " + uuid; });
        }
    }
}

// Writes the GATT client-configuration value 0x0001, little-endian, that enables notifications, to
// each descriptor whose UUID equals the platform's client-configuration UUID; a status of 0 counts
// as success.
void BlueToothHelper::enableNotifications(
    const std::shared_ptr<BleGattCharacteristic>& characteristic, bool stopAtConfiguration) {
    const QVector<std::shared_ptr<BleGattDescriptor>> descriptors = characteristic->descriptors();
    log(Detail,
        [&] { return "Characteristic Descriptors Count: " + QString::number(descriptors.size()); });
    const QUuid configuration = m_platform->clientConfigurationDescriptorUuid();
    for (const std::shared_ptr<BleGattDescriptor>& descriptor : descriptors) {
        const QUuid uuid = descriptor->uuid();
        log(Detail, [&] { return "Descriptor: " + BleUuids::text(uuid); });
        if (uuid != configuration)
            continue;
        const int status = descriptor->writeValue(QByteArray("\x01\x00", 2));
        log(Detail, [status] {
            return status == 0
                       ? QStringLiteral("Notification enabled for characteristic")
                       : QStringLiteral("Failed to enable notification for characteristicc");
        });
        // When true, only the first matching descriptor is written; when false, every match is.
        if (stopAtConfiguration)
            break;
    }
}

// Records a host-accepted service on the device and subscribes to all of its characteristics. A
// device with several matched services ends with the last one's uuid and characteristics, because
// each call overwrites them.
void BlueToothHelper::setupMatchedService(const std::shared_ptr<BleDeviceRecord>& record,
                                          const QString& uuid,
                                          const std::shared_ptr<BleGattService>& service) {
    log(Detail, [&] { return "Match - Service UUID: " + uuid; });
    {
        std::unique_lock<std::mutex> lock(m_tableMutex);
        record->device.serviceUuid = uuid;
    }
    const QVector<std::shared_ptr<BleGattCharacteristic>> characteristics =
        service->characteristics();
    WinRtBleDevice device;
    {
        std::unique_lock<std::mutex> lock(m_tableMutex);
        record->characteristics = characteristics;
        device = record->device;
    }
    log(Detail, [&] {
        return "BLE ServiceId - " + uuid +
               ", Service Characteristics Count: " + QString::number(characteristics.size());
    });
    // With no characteristics, the host gets code 1 and the record is not stored, so writes to
    // this id find no device.
    if (characteristics.size() < 1) {
        emit onNewBleDevice(
            device, 1,
            QStringLiteral(" %1 Service %2 is found, but characteristic is kept by other "
                           "application !!! ")
                .arg(device.deviceId, uuid));
        return;
    }
    // Handlers hold only a weak reference. Once the table drops the record through disconnect,
    // clear or a rescan that replaces it, its notifications are ignored.
    const std::weak_ptr<BleDeviceRecord> weakRecord = record;
    for (const std::shared_ptr<BleGattCharacteristic>& characteristic : characteristics) {
        log(Detail, [&] { return "Characteristic " + BleUuids::text(characteristic->uuid()); });
        enableNotifications(characteristic, false);
        characteristic->subscribeValueChanged(guarded([this, weakRecord](const QByteArray& data) {
            onMatchedNotification(weakRecord, data);
        }));
    }
    {
        std::unique_lock<std::mutex> lock(m_tableMutex);
        // A rescan of the same id replaces the earlier record, whose handlers then find it
        // expired.
        m_devices[device.deviceId] = record;
    }
    const QString text =
        QStringLiteral("Succeeded to create BLE Service (%1)").arg(device.deviceId);
    log(Success, [&] { return text; });
    // Code 0 marks success; code 1, above, marks a service without characteristics.
    emit onNewBleDevice(device, 0, text);
}

// Enables notifications on every characteristic, but only the data-notify one is kept in
// m_dataNotify and given a handler.
void BlueToothHelper::setupDataService(const QString& deviceId,
                                       const std::shared_ptr<BleGattService>& service) {
    const QString uuid = BleUuids::text(service->uuid());
    const QVector<std::shared_ptr<BleGattCharacteristic>> characteristics =
        service->characteristics();
    log(Detail, [&] {
        return "start seltra BLE ServiceId - " + uuid +
               ", Service Characteristics Count: " + QString::number(characteristics.size());
    });
    for (const std::shared_ptr<BleGattCharacteristic>& characteristic : characteristics) {
        const QString text = BleUuids::text(characteristic->uuid());
        log(Detail, [&] { return BleUuids::dataService() + " Characteristic " + text; });
        enableNotifications(characteristic, false);
        if (!BleUuids::same(text, BleUuids::dataNotify()))
            continue;
        {
            std::lock_guard<std::mutex> lock(m_charMutex);
            m_dataNotify = characteristic;
        }
        // The device is looked up by id at each notification, so data is dropped until a matched
        // service has put this id in the table.
        characteristic->subscribeValueChanged(guarded(
            [this, deviceId](const QByteArray& data) { onDataNotification(deviceId, data); }));
    }
}

// Keeps the OTA write and notify characteristics under m_charMutex; a later OTA service, from any
// device, overwrites them.
void BlueToothHelper::setupOtaService(const std::shared_ptr<BleGattService>& service) {
    const QString uuid = BleUuids::text(service->uuid());
    const QVector<std::shared_ptr<BleGattCharacteristic>> characteristics =
        service->characteristics();
    log(Detail, [&] {
        return "start upgrade BLE ServiceId - " + uuid +
               ", Service Characteristics Count: " + QString::number(characteristics.size());
    });
    for (const std::shared_ptr<BleGattCharacteristic>& characteristic : characteristics) {
        const QString text = BleUuids::text(characteristic->uuid());
        log(Detail, [&] { return "Characteristic " + text; });
        const bool isNotify = BleUuids::same(text, BleUuids::otaNotify());
        {
            std::lock_guard<std::mutex> lock(m_charMutex);
            if (BleUuids::same(text, BleUuids::otaWrite()))
                m_otaWrite = characteristic;
            if (isNotify)
                m_otaNotify = characteristic;
        }
        enableNotifications(characteristic, true);
        // Only the notify characteristic feeds m_ota.
        if (isNotify)
            characteristic->subscribeValueChanged(
                guarded([this](const QByteArray& data) { onOtaNotification(data); }));
    }
}

// ---- notifications and connection changes

void BlueToothHelper::onMatchedNotification(const std::weak_ptr<BleDeviceRecord>& weakRecord,
                                            const QByteArray& data) {
    const std::shared_ptr<BleDeviceRecord> record = weakRecord.lock();
    if (!record)
        return;
    log(DataTrace, [&] { return dataTraceLine(data); });
    WinRtBleDevice device;
    {
        std::unique_lock<std::mutex> lock(m_tableMutex);
        // Copied under the lock because setupMatchedService may change serviceUuid at the same
        // time.
        device = record->device;
    }
    emit onReceiveBleData(device, data);
}

void BlueToothHelper::onDataNotification(const QString& deviceId, const QByteArray& data) {
    QLOG_DEBUG() << "ValueChanged...";
    log(DataTrace, [&] { return dataTraceLine(data); });
    WinRtBleDevice device;
    {
        std::unique_lock<std::mutex> lock(m_tableMutex);
        const auto it = m_devices.find(deviceId);
        if (it == m_devices.end())
            return;
        device = it->second->device;
    }
    emit onReceiveBleData(device, data);
}

void BlueToothHelper::onOtaNotification(const QByteArray& data) {
    QLOG_TRACE() << "ValueChanged...";
    log(DataTrace, [&] { return dataTraceLine(data); });
    // The raw bytes go to m_ota along with this.
    m_ota->process(reinterpret_cast<const unsigned char*>(data.constData()), data.size(), this);
}

void BlueToothHelper::onConnectionStatus(const QString& deviceId, bool connected) {
    // Only disconnects are handled; connect transitions are ignored.
    if (connected)
        return;
    const QString message = "Device Disconnected " + deviceId;
    log(Detail, [&] { return message; });
    // The host's handler runs under the lock and does not call back into this object.
    std::unique_lock<std::mutex> lock(m_tableMutex);
    const auto it = m_devices.find(deviceId);
    // A repeated disconnect event, or one that follows disconnectDevice, finds no record and emits
    // nothing.
    if (it == m_devices.end())
        return;
    // Emitted before the erase, while the record is still valid.
    emit onDisconnectBleDevice(it->second->device, message);
    it->second->link->close();
    it->second->characteristics.clear();
    m_devices.erase(it);
}

// ---- host operations

void BlueToothHelper::writeData(const QString& deviceId, const QByteArray& data) {
    // One queue: commands change meaning when they reach the device out of order.
    m_writer->post([this, deviceId, data] { writeNow(deviceId, data); });
}

// Copies the write targets under the lock and writes outside it. It writes to each characteristic
// that has Write or WriteWithoutResponse, one after another; a throwing write keeps status -1 and
// is logged as failed.
void BlueToothHelper::writeNow(const QString& deviceId, const QByteArray& data) {
    const QString hex = QString::fromLatin1(data.toHex());
    log(DataTrace, [&] { return "Write Data 0x" + hex; });
    QVector<std::shared_ptr<BleGattCharacteristic>> characteristics;
    {
        std::unique_lock<std::mutex> lock(m_tableMutex);
        const auto it = m_devices.find(deviceId);
        if (it == m_devices.end()) {
            lock.unlock();
            log(Detail, [&] { return "No service is found - id: " + deviceId; });
            return;
        }
        characteristics = it->second->characteristics;
    }
    log(DataTrace, [&] {
        return "1 characteristicsResult count : " + QString::number(characteristics.size());
    });
    for (const std::shared_ptr<BleGattCharacteristic>& characteristic : characteristics) {
        const QString uuid = BleUuids::text(characteristic->uuid());
        const int properties = characteristic->properties();
        log(DataTrace, [&] { return "Check Characteristic Id: " + uuid; });
        log(DataTrace, [&] { return QString::number(properties); });
        // For example, a characteristic with only read and notify properties is skipped.
        if (!(properties &
              (BleGattCharacteristic::Write | BleGattCharacteristic::WriteWithoutResponse)))
            continue;
        log(DataTrace, [&] { return uuid + " - attempt write" + hex; });
        int status = -1;
        try {
            status = characteristic->writeValue(data);
        } catch (...) {
            QLOG_WARN() << "Bluetooth write to" << uuid
                        << "failed:" << reasonOf(std::current_exception());
        }
        log(DataTrace, [&] {
            return status == 0 ? uuid + " - write data success " + hex
                               : uuid + " - Failed to write data " + hex;
        });
    }
}

// Removes the record before closing the link, so the disconnect status that may follow finds
// nothing, and no onDisconnectBleDevice is emitted for a host-requested disconnect.
void BlueToothHelper::disconnectDevice(const QString& deviceId) {
    log(Detail, [&] { return QStringLiteral("Device id:(%1) Disconnected!!").arg(deviceId); });
    std::shared_ptr<BleDeviceRecord> record;
    {
        std::unique_lock<std::mutex> lock(m_tableMutex);
        const auto it = m_devices.find(deviceId);
        if (it == m_devices.end())
            return;
        record = it->second;
        record->characteristics.clear();
        m_devices.erase(it);
    }
    // Outside the lock: a platform thread may be waiting for it inside a status handler.
    record->link->close();
}

void BlueToothHelper::getBleDevices(bool connectedOnly) {
    runJob([this, connectedOnly] { listDevices(connectedOnly); });
}

// Opens each device to read its state. A listing failure gives an empty list and a failing device
// is left out, but onGetBleDevices is emitted in every case.
void BlueToothHelper::listDevices(bool connectedOnly) {
    qDebug() << "BlueToothHelper getBleDevices";
    QVector<WinRtBleDevice> devices;
    QVector<BleDeviceEntry> entries;
    try {
        entries = m_platform->findAllDevices(m_platform->deviceSelector());
    } catch (...) {
        QLOG_WARN() << "Bluetooth device listing failed:" << reasonOf(std::current_exception());
    }
    for (const BleDeviceEntry& entry : entries) {
        qDebug().noquote() << "Device ID: " + entry.id;
        qDebug().noquote() << "Device Name: " + entry.name;
        try {
            const std::shared_ptr<BleDeviceLink> link = m_platform->openDevice(entry.id);
            const bool connected = link->isConnected();
            qDebug().noquote() << "Device Address: " + QString::number(link->address());
            qDebug().noquote() << "Device Connection Status: " +
                                      QString(connected ? "Connected" : "Disconnected");
            qDebug() << "";
            if (!connectedOnly || connected) {
                WinRtBleDevice device;
                device.deviceId = entry.id;
                device.deviceName = entry.name;
                devices.append(device);
            }
        } catch (...) {
            QLOG_DEBUG() << "Bluetooth device" << entry.id << "skipped in listing";
        }
    }
    emit onGetBleDevices(devices);
}

// Creates the watcher once. Each call adds its three handlers, so after two calls each event
// reaches both callbacks. Removed and Updated both report false with only the id set. If creation
// throws, m_watcher stays null and the next call tries again.
void BlueToothHelper::registerDeviceChange(DeviceChangeCallback callback) {
    std::lock_guard<std::mutex> lock(m_watcherMutex);
    const bool first = !m_watcher;
    try {
        if (first)
            m_watcher = m_platform->createWatcher(m_platform->deviceSelector());
        m_watcher->subscribeAdded(guarded([this, callback](const BleDeviceEntry& entry) {
            log(Detail, [&] { return "Device Added: " + entry.id; });
            WinRtBleDevice device;
            device.deviceId = entry.id;
            device.deviceName = entry.name;
            if (callback)
                callback(device, true);
        }));
        m_watcher->subscribeRemoved(guarded([this, callback](const BleDeviceEntry& entry) {
            log(Detail, [&] { return "Device Removed: " + entry.id; });
            WinRtBleDevice device;
            device.deviceId = entry.id;
            if (callback)
                callback(device, false);
        }));
        m_watcher->subscribeUpdated(guarded([this, callback](const BleDeviceEntry& entry) {
            log(Detail, [&] { return "Device Updated: " + entry.id; });
            WinRtBleDevice device;
            device.deviceId = entry.id;
            if (callback)
                callback(device, false);
        }));
        // The platform refuses a second start; later calls only add their handlers.
        if (first)
            m_watcher->start();
    } catch (...) {
        QLOG_WARN() << "Bluetooth device watcher failed:" << reasonOf(std::current_exception());
    }
    log(Detail, [] { return QStringLiteral("Register Device Change."); });
}

// Only empties the device table: m_otaWrite, m_otaNotify and m_dataNotify keep their
// characteristics, and the matched-service handlers find their records expired.
void BlueToothHelper::clearChars() {
    {
        std::unique_lock<std::mutex> lock(m_tableMutex);
        m_devices.clear();
    }
    QLOG_DEBUG() << "clear all chars";
}

// ---- firmware update

void BlueToothHelper::upgradeFirmware(QString filePath, int fileSize) {
    QLOG_DEBUG() << "BlueToothHelper::upgradeFirmware() : " << filePath;
    // Serialises upgrade requests, so two callers cannot both pass the state check.
    std::lock_guard<std::mutex> lock(m_upgradeMutex);
    const int state = m_ota->state();
    if (state == OtaImp::BaseAddressRequested || state == OtaImp::Running) {
        QLOG_ERROR() << "Firmware update already running, refused:" << filePath;
        return;
    }
    if (fileSize <= 0) {
        QLOG_ERROR() << "Firmware image size" << fileSize << "is not valid:" << filePath;
        return;
    }
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        QLOG_ERROR() << "Failed to open file:" << filePath << "Error:" << file.errorString();
        return;
    }
    // Reads at most fileSize bytes. With fileSize 4096, a 5000-byte file gives its first 4096
    // bytes, while a 3000-byte file is refused below.
    const QByteArray image = file.read(fileSize);
    file.close();
    if (image.size() < fileSize) {
        QLOG_ERROR() << "Firmware image" << filePath << "holds" << image.size() << "bytes, expected"
                     << fileSize;
        return;
    }
    // init comes before start, so m_ota has the image when it starts.
    m_ota->init(image, fileSize);
    m_ota->start(this);
}

void BlueToothHelper::sendData(const QByteArray& packet) {
    // This overload always writes and waits for the status, logging at Detail.
    sendPacket(packet, false, Detail, QStringLiteral(" - attempt write "));
}

void BlueToothHelper::sendData(const unsigned char* data, int length) {
    const QByteArray packet(reinterpret_cast<const char*>(data), length);
    // A packet whose first byte equals OtaImp::Reboot is started with startWriteValue and not
    // awaited; with length 0, data is never read.
    const bool reboot = length > 0 && data[0] == OtaImp::Reboot;
    if (reboot) {
        QLOG_DEBUG() << "send data : " << packet.toHex();
    }
    sendPacket(packet, reboot, DataTrace, QStringLiteral(" - attempt write"));
}

// Writes to the stored OTA write characteristic. When there is none, properties is 0 and the check
// returns without writing. For a reboot packet no status is logged.
void BlueToothHelper::sendPacket(const QByteArray& packet, bool reboot, int logType,
                                 const QString& attempt) {
    const QString hex = QString::fromLatin1(packet.toHex());
    std::shared_ptr<BleGattCharacteristic> target;
    {
        std::lock_guard<std::mutex> lock(m_charMutex);
        target = m_otaWrite;
    }
    const int properties = target ? target->properties() : 0;
    log(logType, [&] { return "sendData" + attempt + hex; });
    log(logType, [&] { return QString::number(properties); });
    if (!(properties &
          (BleGattCharacteristic::Write | BleGattCharacteristic::WriteWithoutResponse)))
        return;
    const QString uuid = BleUuids::text(target->uuid());
    log(logType, [&] { return uuid + attempt + hex; });
    try {
        if (reboot) {
            target->startWriteValue(packet);
            return;
        }
        const int status = target->writeValue(packet);
        log(logType, [&] {
            return status == 0 ? uuid + " - write data success" : uuid + " - Failed to write data";
        });
    } catch (...) {
        QLOG_WARN() << "Firmware packet write failed:" << reasonOf(std::current_exception());
        log(logType, [&] { return uuid + " - Failed to write data"; });
    }
}

void BlueToothHelper::notifyProgress(int percent) {
    // Forwards the percent from the firmware update as the upgradeProgress signal.
    emit upgradeProgress(percent);
}
