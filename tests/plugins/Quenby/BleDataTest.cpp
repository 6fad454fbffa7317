/*
 * Drives the plug-in's BLE helper against a scripted fake platform and checks what reaches the
 * host: data notifications, writes to characteristics, disconnects, device lists, device-change
 * callbacks and log lines. A recorder attached to the helper captures these. The fixture builds
 * one connected device before each test. Scanning it makes the helper keep a record keyed by
 * adapter plus address, and writes, disconnects and notifications then look that record up. Many
 * helper calls finish on worker threads, so tests poll with waitUntil or the recorder's wait
 * methods before checking results. The last test checks that a destroyed helper ignores events the
 * fake still delivers to its handlers.
 */
#include "BleRecorder.h"
#include "BleUuids.h"
#include "BlueToothHelper.h"
#include "fake/FakeScript.h"

#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace fakeble;

namespace {

constexpr int kWrite = BleGattCharacteristic::Write;
constexpr int kWriteNoResponse = BleGattCharacteristic::WriteWithoutResponse;
constexpr int kNotify = 0x10;
const QString kAddress = "11:22:33:44:55:66";
// Record key the helper uses for the fixture's device: the adapter prefix followed by the address,
// as findRecord and writeData expect it.
const QString kId = kAdapter + kAddress;

// Counts the process's threads by listing the per-thread directories under /proc/self/task, so it
// needs procfs, as on Linux.
int threadCount() {
    return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

/// One connected device with the data service and one accepted service of three
/// characteristics: write, write without response, notify only.
class BleData : public ::testing::Test {
protected:
    // The recorder is attached before anything runs so it captures every log line from the first
    // scan. The data characteristic sits in its own service, while the write,
    // write-without-response and notify-only characteristics sit in the kMatched service. The
    // filters accept every device and every service.
    void SetUp() override {
        recorder.attach(&helper);
        dataNotify = characteristic(BleUuids::dataNotify(), kNotify);
        writable = characteristic("{0000fff1-0000-1000-8000-00805f9b34fb}", kWrite | kNotify);
        unanswered = characteristic("{0000fff2-0000-1000-8000-00805f9b34fb}", kWriteNoResponse);
        readOnly = characteristic("{0000fff3-0000-1000-8000-00805f9b34fb}", kNotify);
        pointer = device(kAddress, "Pointer", true,
                         {service(BleUuids::dataService(), {dataNotify}),
                          service(kMatched, {writable, unanswered, readOnly})});
        platform->addDevice(pointer);
        helper.setFilters([](const WinRtBleDevice&) { return true; },
                          [](const WinRtBleDevice&, const QString&) { return true; });
    }

    // Waits for a cumulative total of finished scans, so a second scan in the same test passes 2.
    void scan(int expectedFinishes = 1) {
        helper.scanBleDevices();
        ASSERT_TRUE(recorder.waitFinishes(expectedFinishes));
    }

    std::shared_ptr<FakeBlePlatform> platform = std::make_shared<FakeBlePlatform>();
    BleRecorder recorder;
    BlueToothHelper helper{platform};
    std::shared_ptr<FakeGattCharacteristic> dataNotify, writable, unanswered, readOnly;
    std::shared_ptr<FakeBleDevice> pointer;
};

TEST_F(BleData, NotificationOfTheDataCharacteristicReachesTheHostOnceWithATraceLine) {
    scan();
    // Forty hex digits give 20 bytes, which is why the expected trace line ends in count20.
    const QByteArray bytes = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f10111213");
    dataNotify->notify(bytes);

    const auto data = recorder.data();
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].bytes, bytes);
    EXPECT_EQ(data[0].device.deviceId, kId);
    // The reported service is the accepted one, not the data service the notification came from.
    EXPECT_EQ(data[0].device.serviceUuid, kMatched);
    EXPECT_TRUE(recorder.hasLog(3, "Data received:  " + bytes.toHex() + ", count20"));
}

TEST_F(BleData, DataServiceOnlyDeviceIsNeverReported) {
    auto lone = characteristic(BleUuids::dataNotify(), kNotify);
    platform->addDevice(
        device("11:22:33:44:55:99", "Lone", true, {service(BleUuids::dataService(), {lone})}));
    scan();
    lone->notify("abc");
    // Only the other device's record exists; its data characteristic is the last one set up.
    EXPECT_TRUE(recorder.data().empty());
    // A device offering only the data service gets no record at all, so its notification has
    // nowhere to go.
    EXPECT_EQ(helper.findRecord(kAdapter + "11:22:33:44:55:99"), nullptr);
}

TEST_F(BleData, WriteGoesToEveryWritableCharacteristicOnly) {
    scan();
    const QByteArray command = QByteArray::fromHex("0a04a00000");
    helper.writeData(kId, command);
    // Writes run off the calling thread, so the test waits for the unanswered characteristic's
    // success line before checking results.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return recorder.hasLogText(unanswered->uuid().toString() +
                                   " - write data success 0a04a00000");
    }));

    EXPECT_EQ(writable->writes(), QVector<QByteArray>{command});
    EXPECT_EQ(unanswered->writes(), QVector<QByteArray>{command});
    EXPECT_TRUE(readOnly->writes().isEmpty());
    EXPECT_TRUE(recorder.hasLog(3, "Write Data 0x0a04a00000"));
    // The accepted service holds three characteristics, and all three are counted even though only
    // two are written.
    EXPECT_TRUE(recorder.hasLog(3, "1 characteristicsResult count : 3"));
    EXPECT_TRUE(recorder.hasLog(3, writable->uuid().toString() + " - attempt write0a04a00000"));
}

TEST_F(BleData, FailedWriteIsLoggedAndTheNextCharacteristicStillWritten) {
    scan();
    // A non-zero status makes the fake fail this characteristic's write. The empty payload shows a
    // write is still attempted with no bytes.
    writable->setStatus(1);
    helper.writeData(kId, QByteArray());
    ASSERT_TRUE(testsupport::waitUntil([&] { return unanswered->writes().size() == 1; }));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return recorder.hasLog(3, writable->uuid().toString() + " - Failed to write data ");
    }));
    EXPECT_EQ(unanswered->writes(), QVector<QByteArray>{QByteArray()});
}

// Commands change meaning when reordered: a slow first write must not be overtaken.
TEST_F(BleData, QuickWritesReachTheDeviceInCallOrder) {
    scan();
    // Only the first write on the first characteristic is delayed. The expectations demand that
    // both characteristics still see the commands in call order.
    writable->setBeforeWrite([](const QByteArray& value) {
        if (value == "first")
            QThread::msleep(100);
    });
    helper.writeData(kId, "first");
    helper.writeData(kId, "second");
    helper.writeData(kId, "third");
    ASSERT_TRUE(testsupport::waitUntil([&] { return unanswered->writes().size() == 3; }));
    EXPECT_EQ(writable->writes(), (QVector<QByteArray>{"first", "second", "third"}));
    EXPECT_EQ(unanswered->writes(), (QVector<QByteArray>{"first", "second", "third"}));
}

TEST_F(BleData, WriteForUnknownDeviceWritesNothing) {
    scan();
    // An id with no record is reported at log level 2 and touches no characteristic.
    helper.writeData(kAdapter + "00:00:00:00:00:00", "x");
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return recorder.hasLog(2, "No service is found - id: " + kAdapter + "00:00:00:00:00:00");
    }));
    EXPECT_TRUE(writable->writes().isEmpty());
}

TEST_F(BleData, HostDisconnectRemovesTheDeviceSilently) {
    scan();
    // A disconnect asked for by the host is logged and closes the device once, but it is not
    // passed to the disconnect callback.
    helper.disconnectDevice(kId);
    EXPECT_TRUE(recorder.hasLog(2, "Device id:(" + kId + ") Disconnected!!"));
    EXPECT_EQ(helper.findRecord(kId), nullptr);
    EXPECT_EQ(pointer->closes(), 1);

    // Events after the record is gone must be dropped: the platform drop, both notifications and a
    // later write all find nothing.
    pointer->setConnected(false);
    dataNotify->notify("late");
    writable->notify("late");
    EXPECT_TRUE(recorder.disconnects().empty());
    EXPECT_TRUE(recorder.data().empty());
    helper.writeData(kId, "x");
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return recorder.hasLog(2, "No service is found - id: " + kId); }));
}

TEST_F(BleData, DropSeenByTwoScansIsReportedOnce) {
    // Each scan registers its own connection-status handler, so one drop runs through two
    // handlers. It must be logged twice but reported and closed once.
    scan(1);
    scan(2);
    EXPECT_EQ(pointer->statusHandlers(), 2);
    pointer->setConnected(false);

    const auto drops = recorder.disconnects();
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].first.deviceId, kId);
    EXPECT_EQ(drops[0].second, "Device Disconnected " + kId);
    EXPECT_EQ(recorder.countLogs("Device Disconnected " + kId), 2);
    EXPECT_EQ(helper.findRecord(kId), nullptr);
    EXPECT_EQ(pointer->closes(), 1);
}

// A rescan replaces the record; the earlier scan's subscriptions must not double the reports.
TEST_F(BleData, RescannedDeviceReportsEachNotificationOnce) {
    scan(1);
    scan(2);
    // Both scans subscribed to this characteristic, yet only one report may reach the host.
    EXPECT_EQ(writable->handlerCount(), 2);
    writable->notify("once");
    ASSERT_EQ(recorder.data().size(), 1u);
    EXPECT_EQ(recorder.data().front().bytes, "once");
}

TEST_F(BleData, ListingHonoursTheConnectedOnlyFlagAndLeavesTheTableAlone) {
    // Sleeping is not connected, and Broken fails to open. The cases below expect Sleeping only
    // when all devices are asked for, and Broken in neither case.
    platform->addDevice(device("11:22:33:44:55:77", "Sleeping", false, {}));
    auto broken = device("11:22:33:44:55:88", "Broken", true, {});
    broken->setFailOpen(true);
    platform->addDevice(broken);

    struct Case {
        bool connectedOnly;
        QStringList names;
    };
    const Case cases[] = {{false, {"Pointer", "Sleeping"}}, {true, {"Pointer"}}};
    for (const Case& c : cases) {
        const size_t before = recorder.lists().size();
        helper.getBleDevices(c.connectedOnly);
        // Each listing call adds one entry to the recorder, so waiting for the count to grow
        // isolates this case's result.
        ASSERT_TRUE(testsupport::waitUntil([&] { return recorder.lists().size() > before; }));
        QStringList names;
        const QVector<WinRtBleDevice> listed = recorder.lists().back();
        for (const WinRtBleDevice& d : listed) {
            names << d.deviceName;
            // Listed devices carry no service UUID.
            EXPECT_TRUE(d.serviceUuid.isEmpty());
        }
        EXPECT_EQ(names, c.names) << "connected only: " << c.connectedOnly;
    }
    // Listing must neither create a record nor subscribe to connection status.
    EXPECT_EQ(helper.findRecord(kId), nullptr);
    EXPECT_EQ(pointer->statusHandlers(), 0);
}

TEST_F(BleData, DeviceChangesReachEveryRegisteredCallbackFromOneWatcher) {
    std::vector<std::pair<QString, bool>> first, second;
    helper.registerDeviceChange([&](const WinRtBleDevice& d, bool added) {
        first.push_back({d.deviceId, added});
    });
    helper.registerDeviceChange([&](const WinRtBleDevice& d, bool added) {
        second.push_back({d.deviceId, added});
    });
    // Two registrations share a single device watcher, which is started once.
    ASSERT_EQ(platform->watchers().size(), 1u);
    auto watcher = platform->watchers().front();
    EXPECT_EQ(watcher->starts(), 1);

    watcher->fireAdded({"a", "A"});
    watcher->fireRemoved({"b", QString()});
    // An update reaches the callbacks with added set to false, the same as a removal.
    watcher->fireUpdated({"c", QString()});
    const std::vector<std::pair<QString, bool>> expected{{"a", true}, {"b", false}, {"c", false}};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
    EXPECT_EQ(recorder.countLogs("Register Device Change."), 2);
    EXPECT_TRUE(recorder.hasLog(2, "Device Added: a"));
    EXPECT_TRUE(recorder.hasLog(2, "Device Removed: b"));
    EXPECT_TRUE(recorder.hasLog(2, "Device Updated: c"));
}

TEST_F(BleData, ClearingTheTableStopsDataButLeavesLinksOpen) {
    scan();
    // Clearing the table drops the records and with them data delivery, but it closes no device.
    helper.clearChars();
    dataNotify->notify("x");
    EXPECT_TRUE(recorder.data().empty());
    EXPECT_EQ(helper.findRecord(kId), nullptr);
    EXPECT_EQ(pointer->closes(), 0);
}

TEST_F(BleData, NothingIsLoggedWithoutALogCallback) {
    helper.setLogCallback(nullptr);
    scan();
    dataNotify->notify("x");
    // With no log callback nothing is logged, yet data still reaches the host.
    EXPECT_TRUE(recorder.logs().empty());
    EXPECT_EQ(recorder.data().size(), 1u);
}

TEST_F(BleData, WorkerThreadsEndWithTheirWork) {
    scan();
    // A predicate that never holds makes this a 100 ms pause, letting threads left from the first
    // scan end before the baseline is counted.
    testsupport::waitUntil([] { return false; }, 100);
    const int start = threadCount();
    for (int i = 0; i < 20; ++i) {
        helper.scanBleDevices();
        helper.getBleDevices(false);
        for (int k = 0; k < 5; ++k)
            helper.writeData(kId, QByteArray(1, char(k)));
    }
    // 21 finishes: the first scan plus 20 in the loop. Likewise, 20 iterations of five writes give
    // the 100 writes on the write-without-response characteristic.
    ASSERT_TRUE(recorder.waitFinishes(21, 10000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder.lists().size() == 20; }));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return readOnly->writes().isEmpty() && unanswered->writes().size() == 100; }));
    // Allows up to 30 seconds for the workers to end and the count to fall back to the baseline.
    EXPECT_TRUE(testsupport::waitUntil([&] { return threadCount() <= start; }, 30000))
        << threadCount() << " threads, " << start << " before";
}

TEST(BleDataLifetime, DestroyedHelperIgnoresLaterPlatformEvents) {
    auto platform = std::make_shared<FakeBlePlatform>();
    auto notifying = characteristic(kMatched, kNotify);
    auto pointer = device(kAddress, "Pointer", true, {service(kMatched, {notifying})});
    platform->addDevice(pointer);
    {
        // Helper and recorder live only in this block, while the platform and device outlive them.
        BlueToothHelper helper(platform);
        BleRecorder recorder(&helper);
        helper.setFilters([](const WinRtBleDevice&) { return true; },
                          [](const WinRtBleDevice&, const QString&) { return true; });
        helper.scanBleDevices();
        ASSERT_TRUE(recorder.waitFinishes(1));
    }
    // The fake keeps the handlers; they must find no object behind them.
    notifying->notify("x");
    pointer->setConnected(false);
    // Reaching this line without a crash is the whole check.
    SUCCEED();
}

} // namespace
