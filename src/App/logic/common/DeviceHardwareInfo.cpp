/*
 * Builds a hardware record from either a hidapi enumeration entry or a Bluetooth LE device record,
 * and renders it as the one-line text used in log messages. Fields that listener threads update
 * (serial, status report, firmware, model code, status) are read and written under the record's
 * own mutex, which copies do not share. Static helpers turn a battery percentage into a level and
 * compose the HID key. Both constructors register the status metatype before filling fields.
 */
#include "logic/common/DeviceHardwareInfo.h"

#include <QMutexLocker>

#include <hidapi.h>

namespace {

QString fromWide(const wchar_t* text) {
    return text ? QString::fromWCharArray(text) : QString();
}

} // namespace

DeviceHardwareInfo::DeviceHardwareInfo(const hid_device_info* entry) {
    DeiveStatus::registerMetaType();
    // A null entry leaves the ids at 0, so such a record also counts as Bluetooth, and `isEmpty()`
    // holds because name, path and address are all empty.
    if (!entry) {
        name = QLatin1String("");
        path = QLatin1String("");
        return;
    }
    name = fromWide(entry->product_string);
    manufacturer = fromWide(entry->manufacturer_string);
    productId = entry->product_id;
    vendorId = entry->vendor_id;
    // Composed from values already converted above, e.g. manufacturer "M", product "P", product id
    // 102, vendor id 4096 give "M-P-102-4096".
    key = hidKey(manufacturer, name, productId, vendorId);
    serialNumber = fromWide(entry->serial_number);
    // Decoded with the local 8-bit encoding; `HidHelper::openDevice` encodes it back with
    // `toLocal8Bit` before opening.
    path = entry->path ? QString::fromLocal8Bit(entry->path) : QString();
    releaseNumber = entry->release_number;
    usagePage = entry->usage_page;
    usage = entry->usage;
    interfaceNumber = entry->interface_number;
}

DeviceHardwareInfo::DeviceHardwareInfo(const WinRtBleDevice& device)
    : name(device.deviceName), address(device.getAddress()), bleDevice(device) {
    DeiveStatus::registerMetaType();
}

DeviceHardwareInfo::~DeviceHardwareInfo() = default;

bool DeviceHardwareInfo::isBluetooth() const {
    // Either id alone being 0 is enough.
    return vendorId == 0 || productId == 0;
}

bool DeviceHardwareInfo::isEmpty() const {
    return name.isEmpty() && path.isEmpty() && address.isEmpty();
}

// The return compares the two arguments, so a caller passing a stale `oldStatus` may see a change
// even when `status` already held `newStatus`.
bool DeviceHardwareInfo::updateStatus(const DeiveStatus& oldStatus, const DeiveStatus& newStatus) {
    QMutexLocker lock(&m_lock.mutex);
    status = newStatus;
    return oldStatus != newStatus;
}

// Boundaries: -5 gives -1, 39 gives 0, 40 and 79 give 1, 80 and above give 2.
int DeviceHardwareInfo::batteryLevel(int percent) {
    if (percent < 0)
        return -1;
    if (percent < 40)
        return 0;
    if (percent < 80)
        return 1;
    return 2;
}

namespace {

QString item(const char* label, const QString& value) {
    return QStringLiteral("%1 : %2 ,").arg(QLatin1String(label), value);
}

QString hexItem(const char* label, int value) {
    // Pads to four lowercase hex digits, e.g. 255 becomes "0x00ff".
    return QStringLiteral("%1 : 0x%2 ,")
        .arg(QLatin1String(label))
        .arg(value, 4, 16, QLatin1Char('0'));
}

} // namespace

QString DeviceHardwareInfo::toText() const {
    // The Bluetooth form takes the UUID from `bleDevice`, not from this record's `serviceUuid`
    // field; the HID form reads the serial through the lock.
    if (!bleDevice.deviceName.isEmpty()) {
        return item("key", key) + item("name", bleDevice.deviceName) +
               item("serviceUuid", bleDevice.serviceUuid);
    }
    return QStringLiteral("[%1 - %2] ").arg(manufacturer, name) + hexItem("vendorId", vendorId) +
           hexItem("productId", productId) + hexItem("usagePage", usagePage) + item("key", key) +
           item("serialNumber", serial()) + item("path", path) +
           item("releaseNumber", QString::number(releaseNumber)) +
           item("usage", QString::number(usage)) +
           item("interfaceNumber", QString::number(interfaceNumber));
}

QString DeviceHardwareInfo::serial() const {
    QMutexLocker lock(&m_lock.mutex);
    return serialNumber;
}

void DeviceHardwareInfo::setSerial(const QString& value) {
    QMutexLocker lock(&m_lock.mutex);
    serialNumber = value;
}

QByteArray DeviceHardwareInfo::lastStatusReport() const {
    QMutexLocker lock(&m_lock.mutex);
    return statusReport;
}

bool DeviceHardwareInfo::hasStatusReport() const {
    QMutexLocker lock(&m_lock.mutex);
    return !statusReport.isEmpty();
}

void DeviceHardwareInfo::setStatusReport(const QByteArray& report) {
    QMutexLocker lock(&m_lock.mutex);
    statusReport = report;
}

int DeviceHardwareInfo::firmware() const {
    QMutexLocker lock(&m_lock.mutex);
    return firmwareVersion;
}

void DeviceHardwareInfo::setFirmware(int version) {
    QMutexLocker lock(&m_lock.mutex);
    firmwareVersion = version;
}

int DeviceHardwareInfo::modelCode() const {
    QMutexLocker lock(&m_lock.mutex);
    return model;
}

void DeviceHardwareInfo::setModelCode(int code) {
    QMutexLocker lock(&m_lock.mutex);
    model = code;
}

DeiveStatus DeviceHardwareInfo::currentStatus() const {
    QMutexLocker lock(&m_lock.mutex);
    return status;
}

// Writes `status` directly rather than through `updateStatus`, so no change is reported for it.
void DeviceHardwareInfo::setLinks(bool bluetooth) {
    QMutexLocker lock(&m_lock.mutex);
    status.bleLink = bluetooth ? 1 : -1;
    status.usbLink = bluetooth ? -1 : 1;
}

// Prints the raw `battery` value, not the level from `batteryLevel`.
QString DeviceHardwareInfo::batteryText(const DeiveStatus& value) {
    return QStringLiteral("%1 : %2 ,").arg(QStringLiteral("battery")).arg(value.battery);
}

QString DeviceHardwareInfo::hidKey(const QString& manufacturer, const QString& product,
                                   int productId, int vendorId) {
    // Manufacturer and product are substituted in one call, then the two ids fill the remaining
    // placeholders in order.
    return QStringLiteral("%1-%2-%3-%4").arg(manufacturer, product).arg(productId).arg(vendorId);
}
