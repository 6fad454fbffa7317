/*
 * Tests how HidMonitor finds devices on a fake HID backend, builds one context and listener per
 * accepted vendor/product pair, and rebuilds or removes them after resets and failed reads. Each
 * test starts from a cleared run environment with two accepted id pairs, no main window, and
 * matching off. A test can turn matching on so listeners identify their device. Results are read
 * from RunEnv's listener map under its lock, from the backend's open, close and enumeration
 * counters, from the log capture, and from either the monitor's own signals or a recorded main
 * window.
 */
#include "support/FakeHidBackend.h"
#include "support/HidTestSupport.h"
#include "support/LogCapture.h"
#include "support/MainWindowCalls.h"
#include "support/TestSupport.h"

#include "logic/businessLogic/monitor/GameDevListener.h"
#include "logic/businessLogic/monitor/HidDeviceListener.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "util/AppHelper.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>

using namespace hidtest;

namespace {

constexpr int kVid = 0x1234;
constexpr int kPid = 0x5678;

/// The main window's device slots by signature, so discovery connects to the recorder as to the
/// real window.
const QList<QByteArray> kWindowSlots{"addDevice(DeviceContext*)", "removeDevice(DeviceContext*)",
                                     "onStatusCodeChanged(DeviceContext*, StatusCodeType)",
                                     "firmwareUpgrade_doUpgrade(int, int)"};

/// The device the window's `slot` was given in its first call.
DeviceContext* firstDevice(const testsupport::MainWindowCalls& window, const char* slot) {
    return window.calls(slot).at(0).arg<DeviceContext*>(0);
}

// Builds a backend entry with fixed manufacturer and product strings; usagePage defaults to 0xFF00
// so most tests need only path and ids.
FakeEntry entry(const std::string& path, int vid, int pid, int usagePage = 0xFF00) {
    return {path, vid, pid, L"Acme", L"Pen", L"", usagePage, 1, 0, 0};
}

// Gives the RunEnv key for an id pair: pid comes before vid, both in decimal, so keyOf(0x1234,
// 0x5678) is "Acme-Pen-22136-4660".
QString keyOf(int vid, int pid) {
    return QStringLiteral("Acme-Pen-%1-%2").arg(pid).arg(vid);
}

// Copies the listener map while holding the device lock, so tests iterate a snapshot while
// listener threads may still change the map.
std::map<QString, IDeviceListener*> listeners() {
    QMutexLocker lock(&RunEnv::deviceLock());
    return std::map<QString, IDeviceListener*>(RunEnv::deviceListeners.toStdMap());
}

/// The contexts a signal carried; it is emitted on listener threads and read on the test's.
struct ContextRecorder {
    void operator()(DeviceContext* context) {
        std::lock_guard<std::mutex> lock(*mutex);
        contexts->append(context);
    }
    QList<DeviceContext*> seen() const {
        std::lock_guard<std::mutex> lock(*mutex);
        return *contexts;
    }
    // Both members are shared pointers because QObject::connect stores a copy of the recorder; the
    // copy and the test's object then append to and read the same list.
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<QList<DeviceContext*>> contexts = std::make_shared<QList<DeviceContext*>>();
};

/// A monitor of its own over the fake backend; the contexts it made are deleted at the end.
class HidDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearRunEnv();
        TestFactory::instance().reset();
        // Only these two id pairs are accepted, so an entry with any other ids is never opened.
        TestFactory::instance().accepted = {{kVid, kPid}, {0x046D, 0x00BA}};
        // Discovery alone: the devices never identify, their listeners just wait.
        TestFactory::instance().matching = false;
        AppHelper::instance()->setMainWindow(nullptr);
    }
    // Unsets the window before deleting contexts, then deletes each context once: the set merges
    // contexts still held by listeners with those in made, which are no longer listed after a
    // removal.
    void TearDown() override {
        AppHelper::instance()->setMainWindow(nullptr);
        std::set<DeviceContext*> contexts;
        for (const auto& item : listeners())
            contexts.insert(item.second->context());
        for (DeviceContext* context : made)
            contexts.insert(context);
        for (DeviceContext* context : contexts)
            delete context;
        // Flushes objects queued with deleteLater before the run environment is cleared.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clearRunEnv();
    }

    // Declared before monitor, so it is destroyed after the monitor.
    FakeHidBackend backend;
    HidMonitor monitor;
    std::set<DeviceContext*> made;
};

// Two interfaces share the accepted ids and a third has foreign ids; only the first interface of
// the pair is opened, and exactly one listener is created under the pair's key.
TEST_F(HidDiscoveryTest, InterfacesOfOneDeviceShareOneContext) {
    backend.addEntry(entry("/if0", kVid, kPid, 0x0C));
    backend.addEntry(entry("/if1", kVid, kPid, 0xFF00));
    backend.addEntry(entry("/foreign", 0x9999, 0x1, 0xFF00));
    monitor.searchDevices();
    const auto found = listeners();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->first, keyOf(kVid, kPid));
    EXPECT_EQ(TestFactory::instance().listenersCreated(), 1);
    EXPECT_EQ(backend.opens("/if0"), 1);
    EXPECT_EQ(backend.opens("/if1"), 0);
    EXPECT_EQ(backend.opens("/foreign"), 0);
    DeviceContext* context = found.begin()->second->context();
    EXPECT_EQ(context->listener, found.begin()->second);
    EXPECT_EQ(context->device->path, QStringLiteral("/if0"));
    EXPECT_NE(context->device->handle, nullptr);

    // Discovery also leaves one step-0 message under the key, with the ids printed in hex at the
    // end of its text.
    QMutexLocker lock(&RunEnv::deviceLock());
    const QList<DeviceMessage> messages = RunEnv::deviceMessages.value(keyOf(kVid, kPid));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.at(0).step, 0);
    EXPECT_TRUE(messages.at(0).flag);
    EXPECT_TRUE(messages.at(0).text.endsWith(QStringLiteral(" pid = 0x5678, vid = 0x1234")));
}

// A second scan finds the key already taken, so it neither creates a listener nor reopens the
// path.
TEST_F(HidDiscoveryTest, SecondScanCreatesNothing) {
    backend.addEntry(entry("/if0", kVid, kPid));
    monitor.searchDevices();
    monitor.searchDevices();
    EXPECT_EQ(TestFactory::instance().listenersCreated(), 1);
    EXPECT_EQ(backend.opens("/if0"), 1);
}

// The refused interface is logged with the open-failure text and skipped; the next interface with
// the same ids becomes the device.
TEST_F(HidDiscoveryTest, InterfaceThatDoesNotOpenIsLeftForTheNextScan) {
    backend.addEntry(entry("/locked", kVid, kPid));
    backend.addEntry(entry("/open", kVid, kPid));
    backend.refuseOpen("/locked");
    testsupport::LogCapture::instance().clear();
    monitor.searchDevices();
    EXPECT_FALSE(testsupport::LogCapture::instance()
                     .lines()
                     .filter(QStringLiteral("设备打开失败: "))
                     .isEmpty());
    const auto found = listeners();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->second->context()->device->path, QStringLiteral("/open"));
}

// The listener class comes from the ids: 0x046D/0x00BA gets a GameDevListener marked as a gaming
// mouse, and the other pair gets a HidDeviceListener.
TEST_F(HidDiscoveryTest, ListenerKindFollowsTheIds) {
    backend.addEntry(entry("/mouse", 0x046D, 0x00BA));
    backend.addEntry(entry("/pen", kVid, kPid));
    monitor.searchDevices();
    const auto found = listeners();
    ASSERT_EQ(found.size(), 2u);
    IDeviceListener* mouse = found.at(keyOf(0x046D, 0x00BA));
    IDeviceListener* pen = found.at(keyOf(kVid, kPid));
    EXPECT_NE(dynamic_cast<GameDevListener*>(mouse), nullptr);
    EXPECT_TRUE(mouse->context()->device->isGamingMouse());
    EXPECT_NE(dynamic_cast<HidDeviceListener*>(pen), nullptr);
    EXPECT_FALSE(pen->context()->device->isGamingMouse());
}

// Three restarts inside 50 ms must collapse into a single scheduled scan, so the backend is
// enumerated exactly once.
TEST_F(HidDiscoveryTest, RepeatedRestartsGiveOneScan) {
    backend.addEntry(entry("/if0", kVid, kPid));
    monitor.restartTimer(50);
    monitor.restartTimer(50);
    monitor.restartTimer(50);
    ASSERT_TRUE(testsupport::waitUntil([] { return !listeners().empty(); }));
    // Anything still due would have run by now.
    bool later = false;
    QTimer::singleShot(300, [&later] { later = true; });
    ASSERT_TRUE(testsupport::waitUntil([&later] { return later; }));
    EXPECT_EQ(backend.enumerations(), 1);
}

TEST_F(HidDiscoveryTest, ResetOfNoContextDoesNothing) {
    backend.addEntry(entry("/if0", kVid, kPid));
    monitor.resetContext(nullptr);
    EXPECT_EQ(backend.enumerations(), 0);
    EXPECT_TRUE(listeners().empty());
}

// Matching throws during the rescan that resetContext starts, so one error line and one statistic
// line are logged and no listener remains.
TEST_F(HidDiscoveryTest, FailedResetIsLoggedAndCounted) {
    backend.addEntry(entry("/if0", kVid, kPid));
    monitor.searchDevices();
    ASSERT_TRUE(testsupport::waitUntil([] { return listeners().size() == 1; }));
    DeviceContext* context = listeners().begin()->second->context();
    TestFactory::instance().throwOnMatch = true;
    testsupport::LogCapture::instance().clear();
    monitor.resetContext(context); // retires (and later deletes) the context, then rescans
    TestFactory::instance().throwOnMatch = false;
    auto& log = testsupport::LogCapture::instance();
    EXPECT_EQ(
        log.matching(QStringLiteral("Exception happen when Reset Listener"), QsLogging::ErrorLevel)
            .size(),
        1);
    EXPECT_EQ(
        log.matching(QStringLiteral("send eror event to statistic: \"Exception happen when Reset"))
            .size(),
        1);
    EXPECT_TRUE(listeners().empty());
}

// With no window set, arrival and removal are signalled by the monitor itself. The direct
// connections run the recorders on listener threads, which is why ContextRecorder locks.
TEST_F(HidDiscoveryTest, WithoutWindowArrivalAndRemovalComeFromTheMonitor) {
    TestFactory::instance().matching = true;
    backend.addEntry(entry("/if0", kVid, kPid));
    ContextRecorder added;
    ContextRecorder removed;
    QObject::connect(&monitor, &HidMonitor::newDevice, &monitor, added, Qt::DirectConnection);
    QObject::connect(&monitor, &HidMonitor::removeDevice, &monitor, removed, Qt::DirectConnection);
    monitor.searchDevices();
    ASSERT_TRUE(testsupport::waitUntil([&] { return added.seen().size() == 1; }));
    DeviceContext* context = added.seen().at(0);
    // Kept for TearDown, because after removal the context is no longer reachable through the
    // listener map.
    made.insert(context);
    // A failed read removes the device, closes its handle once and empties the listener map.
    backend.queueResult("/if0", -1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return removed.seen().size() == 1; }));
    EXPECT_EQ(removed.seen().at(0), context);
    EXPECT_TRUE(listeners().empty());
    EXPECT_EQ(backend.closes("/if0"), 1);
}

TEST_F(HidDiscoveryTest, WithoutWindowResetRebuildsTheDevice) {
    backend.addEntry(entry("/if0", kVid, kPid));
    monitor.searchDevices();
    const auto first = listeners();
    ASSERT_EQ(first.size(), 1u);
    IDeviceListener* oldListener = first.begin()->second;
    // Three all-zero reports make an unidentified listener ask for a reset; the monitor then
    // deletes the context and rescans, which opens the path a second time.
    for (int i = 0; i < 3; ++i)
        backend.queueReport("/if0", {});
    // The reset deletes the context and scans: a new listener stands under the key.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const auto now = listeners();
            return now.size() == 1 && now.begin()->second != oldListener;
        },
        15000));
    EXPECT_EQ(backend.opens("/if0"), 2);
    EXPECT_EQ(backend.closes("/if0"), 1);
}

// With a window registered, its slots receive the device's signals; the queued report has the
// status form used in the listener tests.
TEST_F(HidDiscoveryTest, WithWindowSignalsReachItsSlots) {
    TestFactory::instance().matching = true;
    testsupport::MainWindowCalls window(kWindowSlots);
    backend.addEntry(entry("/if0", kVid, kPid));
    backend.queueReport("/if0", {0x0A, 0xFF, 1});
    monitor.searchDevices();
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.count("onStatusCodeChanged") == 1; }));
    ASSERT_EQ(window.count("addDevice"), 1);
    made.insert(firstDevice(window, "addDevice"));
    backend.queueResult("/if0", -1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.count("removeDevice") == 1; }));
    EXPECT_EQ(firstDevice(window, "removeDevice"), firstDevice(window, "addDevice"));
}

// The identifying reply has the layout of the listener test's reply with 9 in byte 8, so the
// upgrade slot receives model 0x53 and firmware 9.
TEST_F(HidDiscoveryTest, WithWindowIdentificationReportsFirmware) {
    TestFactory::instance().matching = true;
    TestFactory::instance().matchWithoutModel = false;
    testsupport::MainWindowCalls window(kWindowSlots);
    backend.addEntry(entry("/if0", kVid, kPid));
    backend.queueReport("/if0", {0x0A, 0x05, 0, 0, 0, 0, 0, 0x31, 9, 0x52, 1, 2, 3, 4, 5, 6});
    monitor.searchDevices();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return window.count("firmwareUpgrade_doUpgrade") > 0; }, 10000));
    EXPECT_EQ(window.calls("firmwareUpgrade_doUpgrade").at(0).args, (QVariantList{0x53, 9}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.count("addDevice") == 1; }));
    made.insert(firstDevice(window, "addDevice"));
}

} // namespace
