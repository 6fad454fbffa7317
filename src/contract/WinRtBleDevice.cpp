/*
 * Implements the member-wise copy and move of the Bluetooth LE device record and extracts its
 * address from the id. It also registers the record and its vector with Qt's meta-type system by
 * name, once per process.
 */
#include "WinRtBleDevice.h"

#include <utility>

WinRtBleDevice::WinRtBleDevice() = default;

// Each copy and move member lists all three fields by hand, so a new field must be added to all
// four of them.
WinRtBleDevice::WinRtBleDevice(const WinRtBleDevice& other)
    : deviceId(other.deviceId), deviceName(other.deviceName), serviceUuid(other.serviceUuid) {}

WinRtBleDevice::WinRtBleDevice(WinRtBleDevice&& other) noexcept
    : deviceId(std::move(other.deviceId)), deviceName(std::move(other.deviceName)),
      serviceUuid(std::move(other.serviceUuid)) {}

WinRtBleDevice& WinRtBleDevice::operator=(const WinRtBleDevice& other) {
    deviceId = other.deviceId;
    deviceName = other.deviceName;
    serviceUuid = other.serviceUuid;
    return *this;
}

WinRtBleDevice& WinRtBleDevice::operator=(WinRtBleDevice&& other) noexcept {
    deviceId = std::move(other.deviceId);
    deviceName = std::move(other.deviceName);
    serviceUuid = std::move(other.serviceUuid);
    return *this;
}

WinRtBleDevice::~WinRtBleDevice() = default;

QString WinRtBleDevice::getAddress() const {
    // lastIndexOf takes the last dash, so dashes inside the adapter part do no harm. For example,
    // "<adapter>-AA:BB:CC:DD:EE:FF" yields "AA:BB:CC:DD:EE:FF".
    const int dash = deviceId.lastIndexOf(QLatin1Char('-'));
    if (dash < 0)
        return deviceId;
    // An id that ends in a dash yields an empty address.
    return deviceId.mid(dash + 1);
}

void registerWinRtBleDeviceMetaTypes() {
    // Registering the vector also registers its converter to QSequentialIterable.
    static const bool registered = [] {
        qRegisterMetaType<WinRtBleDevice>("WinRtBleDevice");
        qRegisterMetaType<QVector<WinRtBleDevice>>("QVector<WinRtBleDevice>");
        return true;
    }();
    Q_UNUSED(registered)
}
