#pragma once

#include "BlueToothHelperInteface.h"

#include "StandInCounter.h"

#include <QMutex>
#include <QMutexLocker>
#include <QVariantList>
#include <QtPlugin>

#include <thread>

/// Bluetooth plug-in double: a scan reports one fixed device from a worker thread; it records
/// its calls, which tests read through the invokable getters (the test programs do not link it).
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

    /// Each write as a list of the device id and the bytes, oldest first.
    Q_INVOKABLE QVariantList recordedWrites() const;
    Q_INVOKABLE int scanCount() const;
    Q_INVOKABLE int filterSetCount() const;
    /// Forgets the writes and the counts.
    Q_INVOKABLE void clearRecord();
    /// Runs the stored device filter as a scan would (true without one).
    Q_INVOKABLE bool runDeviceFilter(const QString& id, const QString& name);
    /// Calls the stored log callback.
    Q_INVOKABLE void log(int type, const QString& text);

private:
    mutable QMutex m_recordLock;
    QVariantList m_writes;
    int m_scans = 0;
    int m_filterSets = 0;
    std::thread m_scanThread;
    standin::Lifetime m_lifetime{"standin.Quenby"};
};
