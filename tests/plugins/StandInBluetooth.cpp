/*
 * Bluetooth double: a scan runs on its own std::thread, applies whichever filters are set to one
 * fixed device, reports it if they accept, and always finishes. Scan counts, filter-set counts and
 * writes are kept under m_recordLock for the invokable getters. The destructor and each new scan
 * join the previous scan thread.
 */
#include "StandInBluetooth.h"

WinRtBleDevice StandInBluetooth::scannedDevice() {
    WinRtBleDevice device;
    device.deviceId = QStringLiteral("BluetoothLE#BluetoothLE00:1a:7d:da:71:13-C4:8E:2F:10:AB:07");
    device.deviceName = QStringLiteral("Stand-in pointer");
    device.serviceUuid = QStringLiteral("{0000ffe0-0000-1000-8000-00805f9b34fb}");
    return device;
}

StandInBluetooth::StandInBluetooth() = default;

StandInBluetooth::~StandInBluetooth() {
    // The scan thread uses this object, so it must end before the members are destroyed.
    if (m_scanThread.joinable())
        m_scanThread.join();
}

void StandInBluetooth::setFilters(DeviceFilter deviceFilter, ServiceFilter serviceFilter) {
    {
        QMutexLocker lock(&m_recordLock);
        ++m_filterSets;
    }
    m_deviceFilter = std::move(deviceFilter);
    m_serviceFilter = std::move(serviceFilter);
}

void StandInBluetooth::setLogCallback(LogCallback callback) {
    m_logCallback = std::move(callback);
}

void StandInBluetooth::scanBleDevices() {
    {
        QMutexLocker lock(&m_recordLock);
        ++m_scans;
    }
    // Assigning to a std::thread that is still joinable calls std::terminate, so the previous scan
    // is joined first.
    if (m_scanThread.joinable())
        m_scanThread.join();
    // Like the real plug-in, results are emitted from a thread of the plug-in's own.
    m_scanThread = std::thread([this] {
        const WinRtBleDevice device = scannedDevice();
        if (m_logCallback)
            m_logCallback(Detail, QStringLiteral("scan started"));
        // An absent filter counts as accepting; the service filter gets the device's own service
        // uuid.
        if ((!m_deviceFilter || m_deviceFilter(device)) &&
            (!m_serviceFilter || m_serviceFilter(device, device.serviceUuid)))
            emit onNewBleDevice(device, 0, QStringLiteral("found"));
        // Sent even when a filter rejects the device, so a scan always ends with this signal.
        emit onFinish(QStringLiteral("scan finished"));
    });
}

void StandInBluetooth::disconnectDevice(const QString& deviceId) {
    // Emitted synchronously on the caller's thread, with the fixed device given the requested id.
    WinRtBleDevice device = scannedDevice();
    device.deviceId = deviceId;
    emit onDisconnectBleDevice(device, QStringLiteral("disconnected"));
}

void StandInBluetooth::writeData(const QString& deviceId, const QByteArray& data) {
    QMutexLocker lock(&m_recordLock);
    // Stored as a two-item list, id then bytes, which is the shape recordedWrites() hands to
    // tests.
    m_writes.append(QVariant(QVariantList{deviceId, data}));
}

QVariantList StandInBluetooth::recordedWrites() const {
    QMutexLocker lock(&m_recordLock);
    return m_writes;
}

int StandInBluetooth::scanCount() const {
    QMutexLocker lock(&m_recordLock);
    return m_scans;
}

int StandInBluetooth::filterSetCount() const {
    QMutexLocker lock(&m_recordLock);
    return m_filterSets;
}

void StandInBluetooth::clearRecord() {
    QMutexLocker lock(&m_recordLock);
    m_writes.clear();
    m_scans = 0;
    m_filterSets = 0;
}

bool StandInBluetooth::runDeviceFilter(const QString& id, const QString& name) {
    WinRtBleDevice device;
    device.deviceId = id;
    device.deviceName = name;
    return !m_deviceFilter || m_deviceFilter(device);
}

void StandInBluetooth::log(int type, const QString& text) {
    if (m_logCallback)
        m_logCallback(LogType(type), text);
}

void StandInBluetooth::registerDeviceChange(DeviceChangeCallback) {}

void StandInBluetooth::getBleDevices(bool) {
    emit onGetBleDevices(QVector<WinRtBleDevice>{scannedDevice()});
}

void StandInBluetooth::upgradeFirmware(QString, int) {
    emit upgradeProgress(100);
}
