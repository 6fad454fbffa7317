/*
 * Turns the Bluetooth LE devices that the plug-in finds into device contexts. connectPlugin wires
 * the monitor to the plug-in once and installs its filters; start clears the per-scan key set and
 * asks the plug-in to scan. Found devices pass onNewDeviceFound on the scan thread. Those reported
 * through onNewBleDevice reach createDevice, which retires a stale unidentified listener for the
 * key, then builds a context with the mouse factory's listener and registers it under the device
 * lock. A disconnect maps back to a registered context by key and is passed on as deleteDevice.
 * scannedKeys is shared with the scan thread and guarded by m_keysLock.
 */
#include "logic/businessLogic/monitor/BlueToothMonitor.h"

#include "BlueToothHelperInteface.h"
#include "CommException.h"
#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "RunEnvLog.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceListener.h"
#include "logic/businessLogic/monitor/WinRtBleListener.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"
#include "util/PluginLoader.h"

#include <QMutexLocker>
#include <QTextStream>
#include <QTimer>

namespace {

// The toast comes 2000 ms after the scan starts and shows for 2000 ms; it is not tied to the
// plug-in's onFinish.
constexpr int kScanToastDelayMs = 2000;
constexpr int kScanToastMs = 2000;
const char* const kHidOverGattUuid = "00010203-0405-0607-0809-0a0b0c0d1911";

// Checked by start and connectPlugin before they touch the plug-in, so with the setting on neither
// of them loads or calls it.
bool bluetoothDisabled() {
    if (!Configurations::get()->appConfig.disableBlueTooth)
        return false;
    QLOG_DEBUG() << "System disable BlueTooth";
    return true;
}

// Every Bluetooth device gets the first factory whose name contains "mouse" in any case; with
// none, createDevice logs the lack and drops the device.
IDeviceFactory* mouseFactory() {
    for (IDeviceFactory* factory : IDeviceFactory::deviceFactoryList()) {
        if (factory->name().contains(QLatin1String("mouse"), Qt::CaseInsensitive))
            return factory;
    }
    return nullptr;
}

} // namespace

BlueToothMonitor::BlueToothMonitor() : QObject(nullptr) {
    // Registered in the constructor, so it happens before connectPlugin makes the connections that
    // carry these types.
    registerWinRtBleDeviceMetaTypes();
    IDeviceListener::registerMetaTypes();
}

BlueToothMonitor::~BlueToothMonitor() = default;

// Bluetooth LE is always available here; a missing adapter shows as the plug-in's onFinish and
// its log lines.
void BlueToothMonitor::start(bool notify) {
    if (bluetoothDisabled())
        return;
    emit startScan();
    QLOG_TRACE() << "BlueTooth Manager: Start";
    {
        // Cleared under the lock that onNewDeviceFound takes on the scan thread, so each scan can
        // admit a key again.
        QMutexLocker lock(&m_keysLock);
        scannedKeys.clear();
    }
    try {
        PluginLoader::bluetoothHelper()->scanBleDevices();
    } catch (const std::exception&) {
        // Reported by the loader once; USB devices work on without Bluetooth LE.
        emit finishScan();
        return;
    }
    // With this as the context object, the delayed call is dropped if the monitor is destroyed
    // first.
    if (notify)
        QTimer::singleShot(kScanToastDelayMs, Qt::CoarseTimer, this,
                           &BlueToothMonitor::onScanFinished);
}

void BlueToothMonitor::connectPlugin() {
    if (bluetoothDisabled())
        return;
    // Connections added twice would deliver every signal twice.
    if (m_connected)
        return;
    BlueToothHelperInteface* plugin = nullptr;
    try {
        plugin = PluginLoader::bluetoothHelper();
    } catch (const std::exception&) {
        // Reported by the loader once; a later scan tries the file again.
        return;
    }
    // Direct connections: this lambda and the disconnect slot run on the plug-in's thread, not on
    // the monitor's.
    connect(
        plugin, &BlueToothHelperInteface::onFinish, this,
        [this](const QString&) { emit finishScan(); }, Qt::DirectConnection);
    connect(plugin, &BlueToothHelperInteface::onDisconnectBleDevice, this,
            &BlueToothMonitor::onDeviceDisconnected, Qt::DirectConnection);
    plugin->setLogCallback([](BlueToothHelperInteface::LogType type, const QString& text) {
        // Relies on the enum order: only types from Success to Detail are logged, and at debug
        // level.
        if (type >= BlueToothHelperInteface::Success && type <= BlueToothHelperInteface::Detail) {
            QLOG_DEBUG() << "[Quenby] " + text;
        }
    });
    // The first filter admits each key once per scan. The second asks IDeviceFactory whether any
    // product matches the device name and service UUID.
    plugin->setFilters([this](const WinRtBleDevice& device) { return onNewDeviceFound(device); },
                       [](const WinRtBleDevice& device, const QString& serviceUuid) {
                           return IDeviceFactory::anyProductMatches(device.deviceName, serviceUuid);
                       });
    // Default connection type: when the plug-in emits from another thread, the slot runs queued on
    // the monitor's thread.
    connect(plugin, &BlueToothHelperInteface::onNewBleDevice, this,
            &BlueToothMonitor::onNewBleDevice);
    if (QObject* window = AppHelper::instance()->mainWindow())
        connect(this, SIGNAL(deleteDevice(DeviceContext*)), window,
                SLOT(removeDevice(DeviceContext*)));
    // Set last, so a load failure returns before it and the next call tries again. A call made
    // while there is no main window yet connects no deleteDevice, and a later call does not add
    // it.
    m_connected = true;
}

QString BlueToothMonitor::deviceKey(const WinRtBleDevice& device) {
    // Example: name "Pen" and address "AA:BB:CC:DD:EE:FF" give "bluetooth-Pen-AABBCCDDEEFF".
    return QStringLiteral("bluetooth-") + device.deviceName + QLatin1Char('-') +
           device.getAddress().remove(QLatin1Char(':'));
}

bool BlueToothMonitor::onNewDeviceFound(const WinRtBleDevice& device) {
    const QString key = deviceKey(device);
    RunEnvLog::writeBlueToothLog(QStringLiteral("\n1-> 发现WinRT蓝牙信息 - key: %1").arg(key));
    // A registered context is checked first; this lookup runs outside m_keysLock.
    if (RunEnv::findContext(key)) {
        QLOG_WARN() << "[BlueToothMonitor] The Device is added already, ignore - " << key;
        return false;
    }
    QMutexLocker lock(&m_keysLock);
    if (scannedKeys.contains(key))
        return false;
    // Inserted under the same lock as the check, so two reports of one key in a scan admit it
    // once.
    scannedKeys.insert(key);
    return true;
}

void BlueToothMonitor::onNewBleDevice(WinRtBleDevice info, int code, QString msg) {
    // A nonzero code only logs; no device is created, and its key stays in scannedKeys until the
    // next scan clears it.
    if (code != 0) {
        const QString text = QStringLiteral("[Quenby]") + msg;
        QLOG_ERROR_STAT(text);
        return;
    }
    createDevice(deviceKey(info), info.serviceUuid, mouseFactory(), info);
}

void BlueToothMonitor::retireUnidentified(const QString& key) {
    DeviceContext* stale = nullptr;
    {
        QMutexLocker lock(&RunEnv::deviceLock());
        // A key with a context in deviceContexts has identified and is left alone; only a listener
        // without one is retired.
        if (RunEnv::deviceContexts.contains(key))
            return;
        IDeviceListener* listener = RunEnv::deviceListeners.take(key);
        if (!listener)
            return;
        // The listener and the key's messages leave the maps together under the lock; the
        // disconnects run after the lock is released.
        RunEnv::deviceMessages.remove(key);
        stale = listener->context();
    }
    QLOG_DEBUG() << "Replacing the unidentified context of " << key;
    if (stale && stale->listener) {
        // No notification may reach the old listener before its deferred deletion. Without
        // the plug-in none can: the context, already out of the maps, is retired all the same.
        try {
            QObject::disconnect(PluginLoader::bluetoothHelper(), nullptr, stale->listener, nullptr);
        } catch (const CommException& e) {
            QLOG_WARN() << "retireUnidentified: no Bluetooth plug-in to disconnect from:"
                        << e.what();
        }
        stale->listener->disconnect();
    }
    // Runs whether or not the disconnects ran.
    RunEnv::retireContext(stale);
}

void BlueToothMonitor::createDevice(const QString& key, const QString& serviceUuid,
                                    IDeviceFactory* factory, const WinRtBleDevice& device) {
    if (!factory) {
        QLOG_FATAL() << "No factory is found!";
        return;
    }
    // Done first, so the listener registered below can take the key's place in deviceListeners.
    retireUnidentified(key);

    auto* context = new DeviceContext;
    context->device = new DeviceHardwareInfo(device);
    context->factory = factory;
    context->device->key = key;
    context->device->serviceUuid = serviceUuid;
    IDeviceListener* listener = factory->createListener(context);
    if (!listener) {
        QLOG_ERROR() << "No listener for " << key;
        // A context without a listener is retired at once and never reaches the maps.
        RunEnv::retireContext(context);
        return;
    }
    // Linked both ways: the listener knows its context, and the context knows its listener, which
    // retireUnidentified relies on later.
    listener->setContext(context);
    context->listener = listener;

    if (serviceUuid.contains(QLatin1String(kHidOverGattUuid), Qt::CaseInsensitive)) {
        QLOG_DEBUG() << "create hid by " << kHidOverGattUuid;
    }

    // The key's message list restarts with this single first message at step 0, replacing any
    // earlier list.
    DeviceMessage first;
    first.flag = true;
    first.step = 0;
    first.text = QStringLiteral("%1 uuid = %2")
                     .arg(LangHelper::getUIString(QStringLiteral("first_check_dev"),
                                                  QStringLiteral("初步检测到设备")),
                          serviceUuid);
    {
        QMutexLocker lock(&RunEnv::deviceLock());
        if (!RunEnv::deviceListeners.contains(key))
            RunEnv::deviceListeners.insert(key, listener);
        RunEnv::deviceMessages.insert(key, QList<DeviceMessage>{first});
    }

    if (RunEnvLog::writeBlueToothLog(
            QStringLiteral("  2-> 蓝牙设备连接上 - key: %1, name: %2, service %3")
                .arg(key, device.deviceName, device.deviceId)))
        return;

    // Only a WinRtBleListener receives the plug-in's incoming data; other listener types get no
    // data connection here.
    auto* bleListener = qobject_cast<WinRtBleListener*>(listener);
    if (bleListener)
        connect(PluginLoader::bluetoothHelper(), &BlueToothHelperInteface::onReceiveBleData,
                bleListener, &WinRtBleListener::onReceiveBleData);
    if (QObject* window = AppHelper::instance()->mainWindow()) {
        connect(listener, SIGNAL(newDevice(DeviceContext*)), window,
                SLOT(addDevice(DeviceContext*)));
        connect(listener, SIGNAL(statusCodeChanged(DeviceContext*, StatusCodeType)), window,
                SLOT(onStatusCodeChanged(DeviceContext*, StatusCodeType)));
    }
    // A direct connection: finishScan is emitted on whatever thread emits newDevice.
    connect(
        listener, &IDeviceListener::newDevice, this, [this](DeviceContext*) { emit finishScan(); },
        Qt::DirectConnection);
    QLOG_DEBUG() << "蓝牙服务连接上 - " << key << " " << device.deviceId;
}

void BlueToothMonitor::onDeviceDisconnected(const WinRtBleDevice& device, const QString& reason) {
    Q_UNUSED(reason);
    QLOG_DEBUG() << "Delete device" << device.deviceId;
    // Only a device with a registered context leads to deleteDevice; the main window's
    // removeDevice receives it through the connection made in connectPlugin.
    if (DeviceContext* context = RunEnv::findContext(deviceKey(device)))
        emit deleteDevice(context);
}

void BlueToothMonitor::onScanFinished() {
    Toast::instance()->show(
        0,
        LangHelper::getUIString(QStringLiteral("i18n_scan_finish"), QStringLiteral("设备扫描完成")),
        kScanToastMs);
}
