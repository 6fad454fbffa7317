#include "logic/common/DeviceHardwareInfo.h"

#include <hidapi.h>

namespace {

QString fromWide(const wchar_t* text) {
    return text ? QString::fromWCharArray(text) : QString();
}

} // namespace

DeviceHardwareInfo::DeviceHardwareInfo(const hid_device_info* entry) {
    DeiveStatus::registerMetaType();
    if (!entry) {
        name = QLatin1String("");
        path = QLatin1String("");
        return;
    }
    name = fromWide(entry->product_string);
    manufacturer = fromWide(entry->manufacturer_string);
    productId = entry->product_id;
    vendorId = entry->vendor_id;
    key = hidKey(manufacturer, name, productId, vendorId);
    serialNumber = fromWide(entry->serial_number);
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
    return vendorId == 0 || productId == 0;
}

bool DeviceHardwareInfo::updateStatus(const DeiveStatus& oldStatus, const DeiveStatus& newStatus) {
    status = newStatus;
    return oldStatus != newStatus;
}

QString DeviceHardwareInfo::batteryText(const DeiveStatus& value) {
    return QStringLiteral("%1 : %2 ,").arg(QStringLiteral("battery")).arg(value.battery);
}

QString DeviceHardwareInfo::hidKey(const QString& manufacturer, const QString& product,
                                   int productId, int vendorId) {
    return QStringLiteral("%1-%2-%3-%4").arg(manufacturer, product).arg(productId).arg(vendorId);
}
