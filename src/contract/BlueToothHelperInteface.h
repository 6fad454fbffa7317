#pragma once

#include "GorskGlobal.h"
#include "WinRtBleDevice.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

/// Contract of the Bluetooth LE plug-in: scanning, data exchange and firmware update.
class GORSK_EXPORT BlueToothHelperInteface : public QObject {
    Q_OBJECT
public:
    enum LogType { Success = 0, Failure = 1, Detail = 2 };

    using LogCallback = std::function<void(LogType type, const QString& text)>;
    using DeviceFilter = std::function<bool(const WinRtBleDevice& device)>;
    using ServiceFilter =
        std::function<bool(const WinRtBleDevice& device, const QString& serviceUuid)>;
    using DeviceChangeCallback = std::function<void(const WinRtBleDevice& device, bool connected)>;

    BlueToothHelperInteface();
    ~BlueToothHelperInteface() override;

    virtual void setFilters(DeviceFilter deviceFilter, ServiceFilter serviceFilter) = 0;
    virtual void setLogCallback(LogCallback callback) = 0;
    /// Found devices arrive by onNewBleDevice, the end of the scan by onFinish.
    virtual void scanBleDevices() = 0;
    virtual void disconnectDevice(const QString& deviceId) = 0;
    virtual void writeData(const QString& deviceId, const QByteArray& data) = 0;
    virtual void registerDeviceChange(DeviceChangeCallback callback) = 0;
    /// Answers with onGetBleDevices.
    virtual void getBleDevices(bool connectedOnly) = 0;
    /// Progress arrives by upgradeProgress.
    virtual void upgradeFirmware(QString filePath, int fileSize) = 0;

signals:
    void onGetBleDevices(const QVector<WinRtBleDevice>& devices);
    void onDisconnectBleDevice(const WinRtBleDevice& device, const QString& msg);
    /// code 0: found and set up; any other code is a failure told by msg.
    void onNewBleDevice(const WinRtBleDevice& device, int code, const QString& msg);
    void onReceiveBleData(const WinRtBleDevice& device, const QByteArray& data);
    void onFinish(const QString& msg);
    void upgradeProgress(int progress);

protected:
    LogCallback m_logCallback;
    DeviceFilter m_deviceFilter;
    ServiceFilter m_serviceFilter;
};

Q_DECLARE_INTERFACE(BlueToothHelperInteface, "com.interface.plugin.DbConnProxy")
