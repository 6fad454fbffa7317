// The device queries: a fresh device search and the firmware check of the current device.
#include "Handle_Operation.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "Util.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/IDeviceListener.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "util/FirmwareUpgradeHelper.h"
#include "util/LogTracker.h"
#include "util/MainWindowOps.h"

#include <QDir>
#include <QMutex>
#include <QSet>

namespace {
// Guards installedScans; a function-local static, so it exists on first use.
QMutex& scansLock() {
    static QMutex lock;
    return lock;
}

Handle_Operation::DeviceScans& installedScans() {
    static Handle_Operation::DeviceScans scans;
    return scans;
}

// The kernel lists every Bluetooth adapter it drives here.
bool adapterPresent() {
    return !QDir(QStringLiteral("/sys/class/bluetooth"))
                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                .isEmpty();
}

// Copies the installed scans under the lock, then fills the empty parts outside it. An adapter
// counts as present when /sys/class/bluetooth holds any directory.
Handle_Operation::DeviceScans effectiveScans() {
    Handle_Operation::DeviceScans s;
    {
        QMutexLocker locker(&scansLock());
        s = installedScans();
    }
    if (!s.bluetoothAvailable)
        s.bluetoothAvailable = adapterPresent;
    if (!s.bluetooth)
        s.bluetooth = [] { RunEnv::blueToothMonitor()->start(false); };
    if (!s.hid)
        s.hid = [] { hidMonitor()->searchDevices(); };
    return s;
}

// The main window takes the device's page and registrations away without deleting it: the
// caller retires the context once. Without a window the current device is at least not left
// dangling.
void unbind(DeviceContext* context) {
    MainWindowOps::invoke(Qt::DirectConnection,
                          [context](MainWindowOps& main) { main.detachDevice(context); });
    // The current device is cleared only when it names this context, so another device stays
    // current.
    if (RunEnv::currentDevice == context) {
        RunEnv::setCurrentDevice(nullptr);
    }
}
} // namespace

void Handle_Operation::setDeviceScans(DeviceScans newScans) {
    QMutexLocker locker(&scansLock());
    installedScans() = std::move(newScans);
}

Handle_Operation::DeviceScans Handle_Operation::deviceScans() {
    return effectiveScans();
}

// Null entries are skipped. Each context is unbound from the window and the current device before
// it is retired, so nothing points at it when it goes.
void Handle_Operation::releaseDevices(const QList<DeviceContext*>& contexts) {
    // Two listeners of one device share its context: it is deleted once.
    QSet<DeviceContext*> deleted;
    for (DeviceContext* context : contexts) {
        if (!context || deleted.contains(context)) {
            continue;
        }
        deleted.insert(context);
        unbind(context);
        RunEnv::retireContext(context);
    }
}

// Both maps are taken and cleared under deviceLock, but the contexts are released outside the
// lock. The scans then start on their own threads and the query answers before they finish.
RestfulResult Handle_Operation::btnSearchDevice(Params*) {
    RestfulResult result(QStringLiteral("operation/btnSearchDevice"));
    QMap<QString, IDeviceListener*> listeners;
    {
        QMutexLocker locker(&RunEnv::deviceLock());
        listeners = RunEnv::deviceListeners;
        RunEnv::deviceListeners.clear();
        RunEnv::deviceContexts.clear();
    }
    QList<DeviceContext*> contexts;
    for (IDeviceListener* listener : listeners) {
        if (listener)
            contexts << listener->context();
    }
    releaseDevices(contexts);
    const DeviceScans run = effectiveScans();
    // Bluetooth is scanned only when the configuration allows it and an adapter is present; the
    // HID scan always runs.
    if (!Configurations::get()->appConfig.disableBlueTooth && run.bluetoothAvailable()) {
        { LogTracker tracker(QStringLiteral("Run BlueToothMonitor"), QsLogging::DebugLevel); }
        Util::runInThread(run.bluetooth);
    }
    Util::runInThread(run.hid);
    result.success(QStringLiteral("设置成功"));
    return result;
}

RestfulResult Handle_Operation::upgradeFirmware(Params*) {
    RestfulResult result(QStringLiteral("operation/upgradeFirmware"));
    DeviceContext* context = RunEnv::currentDevice;
    // Asks for a firmware check only when there is a current device with hardware; the result is
    // success either way.
    if (context && context->device) {
        FirmwareUpgradeHelper::instance()->checkFirmware(context->device->modelCode(),
                                                         context->device->firmware(), 1);
    }
    result.success(QStringLiteral("设置成功"));
    return result;
}
