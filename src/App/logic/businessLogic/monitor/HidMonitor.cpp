/*
 * Scans the HID enumeration for devices that a registered factory recognises, opens each new one,
 * builds its DeviceContext and listener, records both in RunEnv's registries and starts the
 * listener. The registries, read under RunEnv::deviceLock, are what make a scan skip a device that
 * is already served, so searchDevices can run again at any time, from the single-shot rescan timer
 * or after a reset. Listener signals go to the main window when there is one; otherwise the
 * monitor re-emits them. A reset request is held through a ContextPin, and after kResetDelayMs it
 * retires the context and scans again, which rebuilds that device.
 */
#include "logic/businessLogic/monitor/HidMonitor.h"

#include "DeviceMessage.h"
#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceListener.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "logic/common/HidBackend.h"
#include "logic/common/HidHelper.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"

#include <QMutexLocker>

#include <memory>

#include <hidapi.h>

// The timer is a member parented to the monitor, so it lives on the monitor's thread; single-shot
// means each restartTimer leads to one scan.
HidMonitor::HidMonitor(QObject* parent) : QObject(parent), rescanTimer(this) {
    // Done once here, before any listener is created and connected.
    IDeviceListener::registerMetaTypes();
    rescanTimer.setSingleShot(true);
    connect(&rescanTimer, &QTimer::timeout, this, &HidMonitor::searchDevices);
}

HidMonitor::~HidMonitor() = default;

// A function-local static, built on the first call; every caller shares this one object.
HidMonitor* hidMonitor() {
    static HidMonitor monitor;
    return &monitor;
}

void HidMonitor::restartTimer(int delayMs) {
    // Stopping first restarts the countdown, so calls inside the delay collapse into one scan:
    // calls at 0 and 150 ms with 300 ms each give a single scan at 450 ms.
    rescanTimer.stop();
    rescanTimer.setInterval(delayMs);
    rescanTimer.start();
}

void HidMonitor::searchDevices() {
    const std::vector<IDeviceFactory*> factories = IDeviceFactory::deviceFactoryList();
    HidBackend& backend = HidBackend::current();
    // Vendor and product 0,0 enumerate every HID interface; the list is freed after the loop, so
    // every continue below still reaches the free.
    hid_device_info* list = backend.enumerate(0, 0);
    for (const hid_device_info* entry = list; entry; entry = entry->next) {
        DeviceHardwareInfo info(entry);
        {
            // Checked under the lock before anything is opened, so a device that is already
            // listening costs no open.
            QMutexLocker lock(&RunEnv::deviceLock());
            if (RunEnv::deviceListeners.contains(info.key))
                continue;
        }
        IDeviceFactory* owner = nullptr;
        // Factories are asked in list order, and the first one that matches owns the device.
        for (IDeviceFactory* factory : factories) {
            if (factory->matchIdentification(entry)) {
                owner = factory;
                break;
            }
        }
        if (!owner)
            continue;
        QLOG_TRACE() << "Find HID devcie: " << info.toText();
        // A failed open skips the device for this scan only; it is not registered, so a later scan
        // tries it again.
        if (!HidHelper::instance().openDevice(info)) {
            QLOG_WARN() << "设备打开失败: " << info.toText();
            continue;
        }
        auto* context = new DeviceContext;
        context->device = new DeviceHardwareInfo(info);
        // This vendor and product pair is marked as a gaming mouse before the factory builds the
        // listener, so the listener's code can see the mark.
        if (context->device->productId == 0x00BA && context->device->vendorId == 0x046D) {
            QLOG_DEBUG() << "处理游戏鼠标!!!";
            context->device->setGamingMouse(true);
        }
        IDeviceListener* listener = owner->createListener(context);
        context->listener = listener;
        if (!listener) {
            // A factory that gives no listener leaves the device unserved; the context closes
            // nothing, so the handle goes here.
            backend.close(context->device->handle);
            context->device->handle = nullptr;
            RunEnv::retireContext(context);
            continue;
        }
        // The device's first message: a localised label, then the ids as four hex digits; product
        // 0x1a and vendor 0x2b give "pid = 0x001a, vid = 0x002b".
        const QString text = QStringLiteral("%1 pid = 0x%2, vid = 0x%3")
                                 .arg(LangHelper::getUIString(QStringLiteral("first_check_dev"),
                                                              QStringLiteral("初步检测到设备")))
                                 .arg(context->device->productId, 4, 16, QLatin1Char('0'))
                                 .arg(context->device->vendorId, 4, 16, QLatin1Char('0'));
        {
            QMutexLocker lock(&RunEnv::deviceLock());
            // Checked again because the lock was dropped during the open: a key inserted meanwhile
            // keeps its first listener, but the message list is replaced either way.
            if (!RunEnv::deviceListeners.contains(info.key))
                RunEnv::deviceListeners.insert(info.key, listener);
            RunEnv::deviceMessages.insert(info.key, {DeviceMessage{text, true, 0}});
        }
        // Connected before startListen, so no signal from the new listener is lost.
        connectListener(listener);
        QLOG_INFO() << "开启设备监听:" << context->device->toText();
        listener->startListen();
    }
    QLOG_INFO() << "HID设备搜索完成";
    backend.freeEnumeration(list);
}

void HidMonitor::connectListener(IDeviceListener* listener) {
    // A reset request is honoured with or without a main window, so a device served by the
    // local server alone recovers too.
    connect(listener, &IDeviceListener::resetListener, this, &HidMonitor::onResetListener);
    QObject* window = AppHelper::instance()->mainWindow();
    if (window) {
        connect(listener, SIGNAL(newDevice(DeviceContext*)), window,
                SLOT(addDevice(DeviceContext*)));
        connect(listener, SIGNAL(deleteDevice(DeviceContext*)), window,
                SLOT(removeDevice(DeviceContext*)));
        connect(listener, SIGNAL(statusCodeChanged(DeviceContext*, StatusCodeType)), window,
                SLOT(onStatusCodeChanged(DeviceContext*, StatusCodeType)));
        connect(listener, SIGNAL(notifyFirmware(int, int)), window,
                SLOT(firmwareUpgrade_doUpgrade(int, int)));
        return;
    }
    // With no window, the monitor re-emits newDevice and deleteDevice itself. DirectConnection
    // runs the lambda on the emitting listener's thread, so the monitor's own signals are emitted
    // from there.
    connect(
        listener, &IDeviceListener::newDevice, this,
        [this](DeviceContext* context) { emit newDevice(context); }, Qt::DirectConnection);
    connect(
        listener, &IDeviceListener::deleteDevice, this,
        [this](DeviceContext* context) { emit removeDevice(context); }, Qt::DirectConnection);
}

void HidMonitor::onResetListener(DeviceContext* context) {
    // The request was queued from the listener thread and the rebuild waits: both only hold
    // the context through a pin, and the rebuild checks that nothing retired it meanwhile.
    auto held = std::make_shared<ContextPin>(RunEnv::pin(context));
    // A context already retired when the request arrives gives an empty pin, and nothing is
    // scheduled.
    if (!*held) {
        QLOG_DEBUG() << "onResetListener: the device is gone already";
        return;
    }
    // The shared_ptr keeps the pin alive inside the lambda until the timer fires, kResetDelayMs
    // (200 ms) later.
    QTimer::singleShot(kResetDelayMs, this, [this, held] {
        DeviceContext* pinned = held->get();
        if (held->retired()) {
            QLOG_DEBUG() << "onResetListener: the device was removed before its reset";
            return;
        }
        resetContext(pinned);
    });
}

void HidMonitor::resetContext(DeviceContext* context) {
    QLOG_DEBUG() << "onResetListener";
    if (!context)
        return;
    try {
        // When retireContext reports false, the reset ends without a scan.
        if (!RunEnv::retireContext(context))
            return;
        // The retired key is gone from the registries, so this scan opens the device afresh if it
        // is still present.
        searchDevices();
    } catch (...) {
        // Any exception from retiring or scanning is logged here and does not leave the timer's
        // lambda.
        QLOG_ERROR_STAT("Exception happen when Reset Listener");
    }
}
