#pragma once

#include "BlueToothHelperInteface.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"
#include "support/DeviceDoubles.h"
#include "util/PluginLoader.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QMetaObject>
#include <QMutexLocker>
#include <QObject>
#include <QSet>
#include <QVariantList>

#include <thread>

namespace bletest {

/// A device logic that records the reports that reach it and keeps them to itself.
inline testsupport::LogicRecorder* newReportRecorder(DeviceContext* context) {
    auto* logic = new testsupport::LogicRecorder(context);
    logic->answer(QStringLiteral("handleData"), false);
    return logic;
}

/// The one factory of a test program; its name makes the monitor pick it. It matches while
/// `accept` is set and gives a device a logic that keeps its reports.
struct MouseFactory {
    static MouseFactory& instance() {
        static MouseFactory mouse;
        return mouse;
    }
    MouseFactory() {
        factory.matching = [this](DeviceContext*) { return accept; };
        factory.makeLogic = [](DeviceContext* context) { return newReportRecorder(context); };
    }
    testsupport::FactoryRecorder factory{QStringLiteral("Test Mouse Factory")};
    bool accept = true;
};

inline WinRtBleDevice bleDevice(const QString& name, const QString& address) {
    WinRtBleDevice device;
    device.deviceId = QStringLiteral("BluetoothLE#BluetoothLE00:1a:7d:da:71:13-") + address;
    device.deviceName = name;
    device.serviceUuid = QStringLiteral("{0000ffe0-0000-1000-8000-00805f9b34fb}");
    return device;
}

inline BlueToothHelperInteface* plugin() {
    return PluginLoader::bluetoothHelper();
}

/// The stand-in's writes, oldest first, as (device id, bytes).
inline QList<QPair<QString, QByteArray>> writes() {
    QVariantList list;
    QMetaObject::invokeMethod(plugin(), "recordedWrites", Qt::DirectConnection,
                              Q_RETURN_ARG(QVariantList, list));
    QList<QPair<QString, QByteArray>> out;
    for (const QVariant& entry : list) {
        const QVariantList pair = entry.toList();
        out.append({pair.at(0).toString(), pair.at(1).toByteArray()});
    }
    return out;
}

inline int pluginCount(const char* method) {
    int count = -1;
    QMetaObject::invokeMethod(plugin(), method, Qt::DirectConnection, Q_RETURN_ARG(int, count));
    return count;
}

inline void clearPluginRecord() {
    QMetaObject::invokeMethod(plugin(), "clearRecord", Qt::DirectConnection);
}

/// Emits a plug-in signal from a thread of its own, as the plug-in does.
template <typename Emit> void emitFromWorker(Emit emitter) {
    std::thread worker(emitter);
    worker.join();
}

/// Empties the registries and frees the contexts behind them.
inline void clearRegistries() {
    QSet<DeviceContext*> contexts;
    {
        QMutexLocker lock(&RunEnv::deviceLock());
        for (IDeviceListener* listener : RunEnv::deviceListeners)
            if (listener->context())
                contexts.insert(listener->context());
        for (DeviceContext* context : RunEnv::deviceContexts)
            contexts.insert(context);
        RunEnv::deviceListeners.clear();
        RunEnv::deviceContexts.clear();
        RunEnv::deviceMessages.clear();
    }
    qDeleteAll(contexts);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace bletest
