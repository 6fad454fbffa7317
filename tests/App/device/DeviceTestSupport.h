#pragma once

#include "DeviceMessage.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"
#include "device/ProductInfo.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "support/DeviceDoubles.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QMutexLocker>
#include <QWriteLocker>

#include <hidapi.h>

#include <mutex>
#include <utility>
#include <vector>

namespace devicetest {

/// The one test factory of a test program, "Fake Factory" with the product folders of kind
/// "fake"; its devices get a logic recorder. Each test sets its products.
inline testsupport::FactoryRecorder& fakeFactory() {
    static testsupport::FactoryRecorder factory(QStringLiteral("Fake Factory"));
    static std::once_flag configured;
    std::call_once(configured, [] {
        factory.folderKind = QStringLiteral("fake");
        factory.makeLogic = [](DeviceContext* context) {
            return new testsupport::LogicRecorder(context);
        };
    });
    return factory;
}

/// A HID entry as hidapi would list it.
struct HidEntry {
    int vid = 0;
    int pid = 0;
    int usagePage = 0;

    hid_device_info info() const {
        hid_device_info entry{};
        entry.vendor_id = static_cast<unsigned short>(vid);
        entry.product_id = static_cast<unsigned short>(pid);
        entry.usage_page = static_cast<unsigned short>(usagePage);
        return entry;
    }
};

inline DeviceIdentification hidEntry(int vid, int pid, int usagePage, int model,
                                     const char* name = "", bool ignore = false) {
    DeviceIdentification entry;
    entry.vid = vid;
    entry.pid = pid;
    entry.usagePage = usagePage;
    entry.model = model;
    entry.name = QString::fromUtf8(name);
    entry.ignore = ignore;
    return entry;
}

inline DeviceIdentification bleEntry(const char* uuid, int model, const char* name = "") {
    DeviceIdentification entry;
    entry.uuid = QString::fromUtf8(uuid);
    entry.model = model;
    entry.name = QString::fromUtf8(name);
    return entry;
}

inline ProductInfo product(const char* name, std::vector<DeviceIdentification> entries,
                           int createMode = 0) {
    ProductInfo info;
    info.name = QString::fromUtf8(name);
    info.deviceCreateMode = createMode;
    info.identifications = std::move(entries);
    return info;
}

/// A context with a hardware record, registered for detection messages under its key.
inline DeviceContext* newContext(const QString& key = QStringLiteral("Acme-Pen-22136-4660")) {
    auto* context = new DeviceContext;
    context->device = new DeviceHardwareInfo;
    context->device->key = key;
    QMutexLocker lock(&RunEnv::deviceLock());
    RunEnv::deviceMessages.insert(key, {});
    return context;
}

/// The detection messages recorded for a key, as (flag, step) pairs with their texts.
inline QList<DeviceMessage> messagesOf(const QString& key) {
    QMutexLocker lock(&RunEnv::deviceLock());
    return RunEnv::deviceMessages.value(key);
}

inline void clearRunEnv() {
    QMutexLocker lock(&RunEnv::deviceLock());
    RunEnv::deviceMessages.clear();
    RunEnv::deviceContexts.clear();
}

/// The main-window slots a mouse invokes by name, for the main-window call recorder.
inline QList<QByteArray> mouseWindowSlots() {
    return {"changeToAiView()", "changeToAiView(QString)", "showGptDialog(WebWindow*, QString)",
            "setCurrentDpi(int, int)"};
}

} // namespace devicetest
