/*
 * Exercises the process-wide BlueToothMonitor against the test plug-in: key derivation, the
 * per-scan device filter, scan signals and toasts, the disabled-Bluetooth switch, and how set-up
 * and disconnected devices gain or lose registered listeners. Events are raised on a worker thread
 * through emitFromWorker, as the plug-in would, so the monitor's queued connections are exercised.
 * Tests then either process events or poll with waitUntil. The monitor is connected once for the
 * suite. Each test clears the plug-in record, log capture and window recorder first, and the
 * registries afterwards, so counts start at zero.
 */
#include "BleTestSupport.h"
#include "support/LogCapture.h"
#include "support/MainWindowCalls.h"
#include "support/TestSupport.h"
#include "support/ToastRecorder.h"

#include "config/Configurations.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/businessLogic/monitor/WinRtBleListener.h"
#include "util/AppHelper.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <atomic>

using namespace bletest;

namespace {

/// The main window's device slots, recorded for the whole process.
testsupport::MainWindowCalls& window() {
    // Stands in for the main window by recording calls to these three slots; being a
    // function-local static it lives for the whole process, so it is cleared per test rather than
    // rebuilt.
    static testsupport::MainWindowCalls recorder{
        "addDevice(DeviceContext*)", "removeDevice(DeviceContext*)",
        "onStatusCodeChanged(DeviceContext*, StatusCodeType)"};
    return recorder;
}

/// The process's monitor, connected once to the stand-in plug-in.
class BleMonitorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        MouseFactory::instance();
        testsupport::LogCapture::instance();
        window(); // in the main window's place from here on
        // Connected once for the whole suite; later connectPlugin calls in tests check that
        // another connection changes nothing.
        RunEnv::blueToothMonitor()->connectPlugin();
    }
    void SetUp() override {
        monitor = RunEnv::blueToothMonitor();
        clearPluginRecord();
        testsupport::LogCapture::instance().clear();
        window().clear();
    }
    void TearDown() override {
        clearRegistries();
        // Undoes the switch set by DisabledBluetoothNeitherSignalsNorCallsThePlugin so later tests
        // scan normally.
        Configurations::get()->appConfig.disableBlueTooth = false;
    }

    /// Hands a set-up device to the monitor as the plug-in does: from its thread, queued.
    void deliver(const WinRtBleDevice& device, int code, const QString& msg) {
        emitFromWorker([&] { emit plugin()->onNewBleDevice(device, code, msg); });
        // The emission happens on a worker thread, so delivery here is queued and pending events
        // must be processed before the caller inspects the registry.
        QCoreApplication::processEvents();
    }

    IDeviceListener* registeredListener(const QString& key) {
        // Reads the listener registry under the same lock that guards the device contexts.
        QMutexLocker lock(&RunEnv::deviceLock());
        return RunEnv::deviceListeners.value(key);
    }

    BlueToothMonitor* monitor = nullptr;
    const WinRtBleDevice mouse =
        bleDevice(QStringLiteral("Mouse"), QStringLiteral("aa:bb:cc:dd:ee:ff"));
    // The key keeps the address's lowercase letters and only drops the colons.
    const QString mouseKey = QStringLiteral("bluetooth-Mouse-aabbccddeeff");
};

TEST_F(BleMonitorTest, DeviceKeyJoinsNameAndAddressWithoutColons) {
    EXPECT_EQ(BlueToothMonitor::deviceKey(mouse), mouseKey);
    WinRtBleDevice bare;
    bare.deviceId = QStringLiteral("C4:8E:2F:10:AB:07");
    bare.deviceName = QStringLiteral("Pen");
    // Case follows the input: an uppercase address stays uppercase.
    EXPECT_EQ(BlueToothMonitor::deviceKey(bare), QStringLiteral("bluetooth-Pen-C48E2F10AB07"));
}

TEST_F(BleMonitorTest, DeviceFilterAcceptsOncePerScanAndNeverARegisteredDevice) {
    const QString id = mouse.deviceId;
    auto filter = [&] {
        bool accepted = false;
        // Calls the plug-in's filter synchronously and returns whether the monitor accepts the
        // device with this id and name.
        QMetaObject::invokeMethod(plugin(), "runDeviceFilter", Qt::DirectConnection,
                                  Q_RETURN_ARG(bool, accepted), Q_ARG(QString, id),
                                  Q_ARG(QString, QStringLiteral("Mouse")));
        return accepted;
    };
    monitor->start(false);
    EXPECT_TRUE(filter());
    EXPECT_FALSE(filter()) << "same scan";
    // Each start begins a new scan and forgets which devices were already accepted.
    monitor->start(false);
    EXPECT_TRUE(filter()) << "a new scan accepts it again";

    DeviceContext registered;
    {
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.insert(mouseKey, &registered);
    }
    // Once a context is registered under the device's key, the filter refuses it even in a fresh
    // scan and logs that it was already added.
    monitor->start(false);
    EXPECT_FALSE(filter());
    EXPECT_EQ(testsupport::LogCapture::instance()
                  .matching("The Device is added already, ignore - ")
                  .size(),
              1);
    // The locker lives until the end of the test, so the clearing happens under the lock.
    QMutexLocker lock(&RunEnv::deviceLock());
    RunEnv::deviceContexts.clear();
}

TEST_F(BleMonitorTest, ScanSignalsSurroundThePluginScan) {
    std::atomic<int> scansAtStart{-1};
    std::atomic<int> finished{0};
    auto started = QObject::connect(monitor, &BlueToothMonitor::startScan,
                                    [&] { scansAtStart = pluginCount("scanCount"); });
    auto done = QObject::connect(monitor, &BlueToothMonitor::finishScan, [&] { ++finished; });
    monitor->start(false);
    EXPECT_EQ(scansAtStart, 0) << "startScan comes before the plug-in is asked";
    EXPECT_EQ(pluginCount("scanCount"), 1);
    // finishScan arrives later, so the test polls for it.
    EXPECT_TRUE(testsupport::waitUntil([&] { return finished == 1; }));
    QObject::disconnect(started);
    QObject::disconnect(done);
}

TEST_F(BleMonitorTest, ScanToastFollowsOnlyANotifiedScan) {
    auto toasts = [] {
        return testsupport::ToastRecorder::instance().containing(QStringLiteral("设备扫描完成"));
    };
    monitor->start(false);
    // Two scans back to back, only the second asking for a notification.
    monitor->start(true);
    EXPECT_EQ(toasts(), 0) << "the toast does not come at once";
    // The toast comes only after the notified scan completes, so this waits up to 30000 ms.
    ASSERT_TRUE(testsupport::waitUntil([&] { return toasts() > 0; }, 30000));
    // The scan without notify started first; its toast would have come by now.
    QCoreApplication::processEvents();
    EXPECT_EQ(toasts(), 1);
}

TEST_F(BleMonitorTest, DisabledBluetoothNeitherSignalsNorCallsThePlugin) {
    Configurations::get()->appConfig.disableBlueTooth = true;
    int started = 0;
    auto c = QObject::connect(monitor, &BlueToothMonitor::startScan, [&] { ++started; });
    monitor->start(true);
    monitor->connectPlugin();
    EXPECT_EQ(started, 0);
    EXPECT_EQ(pluginCount("scanCount"), 0);
    EXPECT_EQ(pluginCount("filterSetCount"), 0);
    // Both start and connectPlugin log the refusal once each, for two lines in all.
    EXPECT_EQ(testsupport::LogCapture::instance().matching("System disable BlueTooth").size(), 2);
    QObject::disconnect(c);
}

TEST_F(BleMonitorTest, ConnectingTwiceDeliversOnceAndFailuresCreateNothing) {
    monitor->connectPlugin();
    // The counter was reset in SetUp after the suite's first connectPlugin, so 0 shows this second
    // call configures nothing.
    EXPECT_EQ(pluginCount("filterSetCount"), 0) << "configured once, at the first call";
    // A nonzero code is a failure: it is logged, but no listener is registered.
    deliver(mouse, 1, QStringLiteral(" held by another application once"));
    const QStringList lines =
        testsupport::LogCapture::instance().matching("[Quenby] held by another application once");
    // Exactly one matching line beginning with "4 " means the failure was delivered once despite
    // two connectPlugin calls.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^4 "))).size(), 1)
        << "one error line";
    EXPECT_EQ(registeredListener(mouseKey), nullptr);
}

TEST_F(BleMonitorTest, SetUpDeviceGetsAListenerWiredToItsNotifications) {
    // Code 0 marks a set-up device, which gets a WinRtBleListener registered under its key.
    deliver(mouse, 0, QStringLiteral("Succeeded to create BLE Service"));
    IDeviceListener* listener = registeredListener(mouseKey);
    ASSERT_NE(qobject_cast<WinRtBleListener*>(listener), nullptr);
    EXPECT_EQ(listener->context()->device->key, mouseKey);
    EXPECT_EQ(listener->context()->device->serviceUuid, mouse.serviceUuid);
    // One step-0 message is recorded for the key, ending with the service uuid.
    const QList<DeviceMessage> steps = RunEnv::deviceMessagesOf(mouseKey);
    ASSERT_EQ(steps.size(), 1);
    EXPECT_EQ(steps.first().step, 0);
    EXPECT_TRUE(steps.first().text.endsWith(QStringLiteral(" uuid = ") + mouse.serviceUuid));

    int frames = 0;
    QObject::connect(listener, &IDeviceListener::notifyRowdata, [&] { ++frames; });
    // A 57-byte notification starting ad 00 00 arrives from the worker thread and must be
    // forwarded as exactly one frame.
    emitFromWorker([&] {
        emit plugin()->onReceiveBleData(mouse, QByteArray::fromHex("ad0000") + QByteArray(54, 1));
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return frames == 1; }));
}

TEST_F(BleMonitorTest, RescanOfAnUnidentifiedDeviceLeavesOneContext) {
    deliver(mouse, 0, QString());
    QPointer<IDeviceListener> first = registeredListener(mouseKey);
    ASSERT_FALSE(first.isNull());
    // Delivering the same device again while it is still unidentified replaces the listener;
    // running deferred deletions lets the QPointer show the first one was destroyed.
    deliver(mouse, 0, QString());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the earlier listener and its context are gone";
    IDeviceListener* second = registeredListener(mouseKey);
    ASSERT_NE(second, nullptr);

    int frames = 0;
    QObject::connect(second, &IDeviceListener::notifyRowdata, [&] { ++frames; });
    emitFromWorker([&] {
        emit plugin()->onReceiveBleData(mouse, QByteArray::fromHex("ad0000") + QByteArray(54, 1));
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return frames == 1; }));
    // The replacement does not add a second device message.
    EXPECT_EQ(RunEnv::deviceMessagesOf(mouseKey).size(), 1);
}

TEST_F(BleMonitorTest, OpenDeveloperLogRecordsFindingsAndConnectsNoData) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("ble.log")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream stream(&file);
    RunEnv::logFile = &file;
    RunEnv::logStream = &stream;

    monitor->start(false);
    // onNewDeviceFound still accepts the device while the dump is open.
    EXPECT_TRUE(monitor->onNewDeviceFound(mouse));
    deliver(mouse, 0, QString());
    IDeviceListener* listener = registeredListener(mouseKey);
    ASSERT_NE(listener, nullptr);
    int frames = 0;
    QObject::connect(listener, &IDeviceListener::notifyRowdata, [&] { ++frames; });
    emitFromWorker([&] {
        emit plugin()->onReceiveBleData(mouse, QByteArray::fromHex("ad0000") + QByteArray(54, 1));
    });
    // With the dump open, notifications are not connected to the listener, so no frame arrives
    // even after events are processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(frames, 0);

    RunEnv::logStream = nullptr;
    RunEnv::logFile = nullptr;
    stream.flush();
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(file.readAll());
    // The dump records the discovery with the device key, then the connection with the key, name
    // and device id.
    EXPECT_TRUE(text.contains(QStringLiteral("1-> 发现WinRT蓝牙信息 - key: ") + mouseKey));
    EXPECT_TRUE(
        text.contains(QStringLiteral("2-> 蓝牙设备连接上 - key: %1, name: Mouse, service %2")
                          .arg(mouseKey, mouse.deviceId)));
}

TEST_F(BleMonitorTest, DisconnectOfARegisteredDeviceAsksForItsRemoval) {
    emitFromWorker([&] { emit plugin()->onDisconnectBleDevice(mouse, QStringLiteral("gone")); });
    // A disconnect for a key with nothing registered asks nothing of the window.
    EXPECT_TRUE(window().calls("removeDevice").isEmpty()) << "nothing registered under the key";

    DeviceContext registered;
    {
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.insert(mouseKey, &registered);
    }
    emitFromWorker([&] { emit plugin()->onDisconnectBleDevice(mouse, QStringLiteral("gone")); });
    // removeDevice is reached through a queued call, so it is polled for and must carry the
    // registered context.
    EXPECT_TRUE(testsupport::waitUntil([&] { return window().count("removeDevice") == 1; }));
    EXPECT_EQ(window().calls("removeDevice").value(0).arg<DeviceContext*>(0), &registered);
    QMutexLocker lock(&RunEnv::deviceLock());
    RunEnv::deviceContexts.clear();
}

TEST_F(BleMonitorTest, PluginLogLinesOfTheThreeTypesAreLogged) {
    // Types 0 to 2 are written to the log; type 3 is not.
    for (int type : {0, 1, 2, 3})
        QMetaObject::invokeMethod(plugin(), "log", Qt::DirectConnection, Q_ARG(int, type),
                                  Q_ARG(QString, QStringLiteral("step %1").arg(type)));
    const QStringList lines = testsupport::LogCapture::instance().matching("[Quenby] step ");
    EXPECT_EQ(lines.size(), 3);
    EXPECT_TRUE(testsupport::LogCapture::instance().matching("[Quenby] step 3").isEmpty());
}

} // namespace
