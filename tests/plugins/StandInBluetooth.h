#pragma once

#include "BlueToothHelperInteface.h"

#include "StandInCounter.h"

#include <QtPlugin>

#include <thread>

/// Bluetooth plug-in double: a scan reports one fixed device from a worker thread.
class StandInBluetooth : public BlueToothHelperInteface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.interface.plugin.DbConnProxy")
    Q_INTERFACES(BlueToothHelperInteface)
public:
    /// The device every scan reports.
    static WinRtBleDevice scannedDevice();

    StandInBluetooth();
    ~StandInBluetooth() override;

    void setFilters(DeviceFilter deviceFilter, ServiceFilter serviceFilter) override;
    void setLogCallback(LogCallback callback) override;
    void scanBleDevices() override;
    void disconnectDevice(const QString& deviceId) override;
    void writeData(const QString& deviceId, const QByteArray& data) override;
    void registerDeviceChange(DeviceChangeCallback callback) override;
    void getBleDevices(bool connectedOnly) override;
    void upgradeFirmware(QString filePath, int fileSize) override;

private:
    std::thread m_scanThread;
    standin::Lifetime m_lifetime{"standin.Quenby"};
};
