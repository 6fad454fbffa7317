#pragma once

#include "WinRtBleDevice.h"
#include "logic/common/DeiveStatus.h"

#include <QByteArray>
#include <QString>

struct hid_device_info;
typedef struct hid_device_ hid_device;

/// What the program knows about one connected device's hardware: its HID or Bluetooth LE
/// identity, the open handle, the model code and serials the device reported, its status.
class DeviceHardwareInfo {
public:
    /// A model code of this value means the device has not identified itself yet.
    static constexpr int NoModelRead = 9999999;

    /// From a hidapi enumeration entry; a null entry leaves every field at its initial value.
    explicit DeviceHardwareInfo(const hid_device_info* entry = nullptr);
    /// From a Bluetooth LE device record; the monitor sets `key` and `serviceUuid` afterwards.
    explicit DeviceHardwareInfo(const WinRtBleDevice& device);
    DeviceHardwareInfo(const DeviceHardwareInfo& other) = default;
    DeviceHardwareInfo& operator=(const DeviceHardwareInfo& other) = default;
    virtual ~DeviceHardwareInfo();

    /// True when the vendor or product id is 0: only a Bluetooth LE device lacks them.
    bool isBluetooth() const;
    bool isGamingMouse() const { return gamingMouse; }
    void setGamingMouse(bool value) { gamingMouse = value; }

    /// Stores `newStatus`; true when it differs from `oldStatus` (the value given, not the one
    /// stored before).
    virtual bool updateStatus(const DeiveStatus& oldStatus, const DeiveStatus& newStatus);
    /// "battery : <level> ," for log lines.
    static QString batteryText(const DeiveStatus& status);

    /// "<manufacturer>-<product>-<product id>-<vendor id>", ids in decimal.
    static QString hidKey(const QString& manufacturer, const QString& product, int productId,
                          int vendorId);

    QString key;
    QString serialNumber;
    /// The second form of the reported serial, which some backends know the device by.
    QString secondSerialNumber;
    QByteArray statusReport;
    QString manufacturer;
    QString name;
    int model = NoModelRead;
    int firmwareVersion = 0;
    int productId = 0;
    int vendorId = 0;
    QString path;
    int releaseNumber = 0;
    int usagePage = 0;
    int usage = 0;
    int interfaceNumber = 0;
    /// Shared by copies of the record; only the listener that reads the device closes it.
    hid_device* handle = nullptr;
    QString address;
    WinRtBleDevice bleDevice;
    QString serviceUuid;
    bool gamingMouse = false;
    DeiveStatus status;
};
