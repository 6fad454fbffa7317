#pragma once

#include "WinRtBleDevice.h"
#include "logic/common/DeiveStatus.h"

#include <QByteArray>
#include <QMutex>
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
    /// True when there is nothing to open: no name, no path, no address.
    bool isEmpty() const;
    bool isGamingMouse() const { return gamingMouse; }
    void setGamingMouse(bool value) { gamingMouse = value; }

    /// Stores `newStatus`; true when it differs from `oldStatus` (the value given, not the one
    /// stored before).
    virtual bool updateStatus(const DeiveStatus& oldStatus, const DeiveStatus& newStatus);
    /// "battery : <level> ," for log lines.
    static QString batteryText(const DeiveStatus& status);
    /// -1 unknown (negative), 0 below 40 %, 1 below 80 %, 2 from 80 %.
    static int batteryLevel(int percent);

    /// The one-line description of every log line about the device: the Bluetooth form when
    /// the Bluetooth record has a name, else the HID form.
    QString toText() const;

    // Listener threads write these fields while the GUI thread reads them; these go through
    // the record's lock.
    QString serial() const;
    void setSerial(const QString& value);
    QByteArray lastStatusReport() const;
    bool hasStatusReport() const;
    void setStatusReport(const QByteArray& report);
    int firmware() const;
    void setFirmware(int version);
    int modelCode() const;
    void setModelCode(int code);
    DeiveStatus currentStatus() const;
    /// Marks the link the device is connected by: Bluetooth LE (1, USB -1) or USB (the reverse).
    void setLinks(bool bluetooth);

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

private:
    /// A lock that a copy of the record does not share: copies get their own.
    struct FieldLock {
        FieldLock() = default;
        FieldLock(const FieldLock&) {}
        FieldLock& operator=(const FieldLock&) { return *this; }
        mutable QMutex mutex;
    };
    FieldLock m_lock;
};
