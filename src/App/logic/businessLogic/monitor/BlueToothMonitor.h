#pragma once

#include "WinRtBleDevice.h"

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>

class DeviceContext;
class IDeviceFactory;

/// Brings Bluetooth LE devices in: configures the Bluetooth plug-in, starts its scans, filters
/// the devices it finds and gives each one it sets up a context and a listener.
class BlueToothMonitor : public QObject {
    Q_OBJECT
public:
    BlueToothMonitor();
    ~BlueToothMonitor() override;

    /// One scan; with notify, the scan toast 2000 ms later. Throws CommException when the
    /// plug-in cannot be loaded.
    void start(bool notify);
    /// Connects the monitor to the plug-in and configures it; later calls do nothing. Throws
    /// CommException when the plug-in cannot be loaded.
    void connectPlugin();

    /// "bluetooth-<name>-<address without colons>".
    static QString deviceKey(const WinRtBleDevice& device);
    /// The device filter: each device once per scan, none that is registered already. Runs on
    /// the plug-in's scan thread.
    bool onNewDeviceFound(const WinRtBleDevice& device);
    void createDevice(const QString& key, const QString& serviceUuid, IDeviceFactory* factory,
                      const WinRtBleDevice& device);
    /// Runs on the plug-in's thread.
    void onDeviceDisconnected(const WinRtBleDevice& device, const QString& reason);
    void onScanFinished();
    /// The rescan's first step: retires the context a key still has from an earlier scan when
    /// it never identified. On the GUI thread.
    void retireUnidentified(const QString& key);

signals:
    void newDevice(DeviceContext* context);
    void startScan();
    /// Emitted on the plug-in's thread: receivers connect queued.
    void finishScan();
    void deleteDevice(DeviceContext* context);

public slots:
    void onNewBleDevice(WinRtBleDevice info, int code, QString msg);

private:
    QMutex m_keysLock;
    QSet<QString> scannedKeys;
    bool m_connected = false;
};
