/*
 * Tests HidDeviceListener on its own: how reports read from a fake backend are sorted, which bytes
 * each command writes, and how reading stops, fails or resets. The fixture opens a DeviceContext
 * through HidHelper on a single fake path and creates a listener that has not started. It
 * registers the listener and an empty message list under the device key, as discovery does. Tests
 * that need other ids or settings call open again, which drops the previous context and backend.
 * Reads are driven by queuing reports or results and then starting, waiting on and stopping the
 * listener.
 */
#include "support/FakeHidBackend.h"
#include "support/HidTestSupport.h"
#include "support/TestSupport.h"

#include "logic/businessLogic/monitor/HidDeviceListener.h"
#include "logic/common/HidHelper.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>

using namespace hidtest;

namespace {

constexpr int kVid = 0x1234;
constexpr int kPid = 0x5678;
const std::string kPath = "/dev/hidraw-test";

// Each value is cut to one byte by the char conversion.
QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int value : values)
        bytes.append(char(value));
    return bytes;
}

/// A context opened on the fake backend, with a HID listener that has not started yet.
class HidListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearRunEnv();
        TestFactory::instance().reset();
        open(kVid, kPid);
    }
    void TearDown() override {
        context.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clearRunEnv();
    }

    // Drops the old context before the old backend, so the device is released while the backend it
    // came from still exists; the ASSERT returns early from this function if no device opens.
    void open(int vid, int pid) {
        context.reset();
        clearRunEnv();
        backend.reset();
        backend = std::make_unique<FakeHidBackend>();
        backend->addEntry({kPath, vid, pid, L"Acme", L"Pen", L"", 0xFF00, 1, 0, 0});
        auto* ctx = new DeviceContext;
        ctx->device = HidHelper::instance().openByIds(vid, pid, -1, -1, -1);
        ASSERT_NE(ctx->device, nullptr);
        listener = new HidDeviceListener(ctx);
        ctx->listener = listener;
        context.reset(ctx);
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceListeners.insert(ctx->device->key, listener);
        RunEnv::deviceMessages.insert(ctx->device->key, {});
    }

    /// Starts the listener, lets it read everything queued, then stops it.
    void readAll() {
        listener->startListen();
        ASSERT_TRUE(testsupport::waitUntil([&] { return backend->drained(kPath); }, 10000));
        listener->stopListen();
    }

    std::unique_ptr<FakeHidBackend> backend;
    std::unique_ptr<DeviceContext> context;
    HidDeviceListener* listener = nullptr;
};

TEST_F(HidListenerTest, SortsReportsOfAnIdentifiedDevice) {
    // A 64-byte report: 0x0A, 0x01, 0x39, then the values 3 to 63 at their own index; the expected
    // frame is bytes 3 to 59, which are the values 3 to 59.
    std::vector<int> mSbc = {0x0A, 0x01, 0x39};
    for (int i = 3; i < 64; ++i)
        mSbc.push_back(i);
    QByteArray mSbcFrame;
    for (int i = 3; i < 60; ++i)
        mSbcFrame.append(char(i));
    // The same 32-byte frame is expected either alone or behind the 0x0A report id; the id shifts
    // the frame to bytes 1 to 32.
    QByteArray sbc(32, '\0');
    sbc[0] = char(0x9C);
    sbc[1] = 1;
    sbc[31] = 31;
    std::vector<int> sbcBehindId(33, 0);
    sbcBehindId[0] = 0x0A;
    sbcBehindId[1] = 0x9C;
    sbcBehindId[2] = 1;
    sbcBehindId[32] = 31;
    std::vector<int> sbcAlone(32, 0);
    sbcAlone[0] = 0x9C;
    sbcAlone[1] = 1;
    sbcAlone[31] = 31;

    struct Case {
        const char* name;
        std::vector<int> report;
        QByteArray rowdata; ///< empty: no audio frame
        bool status;
        bool handled;
    } cases[] = {
        {"sbc: bytes 0 to 31", sbcAlone, sbc, false, false},
        {"sbc behind report id: bytes 1 to 32", sbcBehindId, sbc, false, false},
        {"msbc: bytes 3 to 59", mSbc, mSbcFrame, false, false},
        {"status", {0x0A, 0xFF, 0x50, 1}, {}, true, false},
        {"empty report", {0x0A, 0, 0, 0, 0, 0, 9, 9}, {}, false, false},
        {"key report", {0x0A, 0, 0, 0, 0, 1}, {}, false, true},
    };
    // Each case reopens the device, so signals, the stored status and logic calls start fresh for
    // that case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(kVid, kPid);
        backend->queueReport(kPath, c.report);
        QSignalSpy rowdata(listener, &IDeviceListener::notifyRowdata);
        QSignalSpy status(listener, &IDeviceListener::statusCodeChanged);
        readAll();
        ASSERT_NE(context->logic, nullptr);
        ASSERT_EQ(rowdata.count(), c.rowdata.isEmpty() ? 0 : 1);
        if (!c.rowdata.isEmpty()) {
            EXPECT_EQ(rowdata.at(0).at(0).toByteArray().toHex(), c.rowdata.toHex());
        }
        EXPECT_EQ(status.count(), c.status ? 1 : 0);
        if (c.status) {
            // The stored status report is kept at 64 bytes and starts with the four bytes that
            // arrived.
            const QByteArray stored = context->device->lastStatusReport();
            ASSERT_EQ(stored.size(), 64);
            EXPECT_EQ(stored.left(4), bytesOf({0x0A, 0xFF, 0x50, 1}));
            EXPECT_EQ(status.at(0).at(1).value<StatusCodeType>(), Status_ReportChanged);
        }
        // Only the key report reaches the device logic, as one handleData call with 32 bytes whose
        // byte 5 is the key.
        const QList<testsupport::DeviceCall> calls = logicOf(context.get())->calls();
        ASSERT_EQ(calls.size(), c.handled ? 1 : 0);
        if (c.handled) {
            EXPECT_EQ(calls.at(0).handler, QStringLiteral("handleData"));
            EXPECT_EQ(calls.at(0).data.size(), 32);
            EXPECT_EQ(calls.at(0).data.at(5), 1);
        }
    }
}

// Reading first writes the same query as refresh, then the reply emits firmware, sets the device's
// firmware, announces the device and is also passed to the logic.
TEST_F(HidListenerTest, IdentifyingReplyIsAskedForAndSortedToo) {
    TestFactory::instance().matchWithoutModel = false;
    QSignalSpy firmware(listener, &IDeviceListener::notifyFirmware);
    QSignalSpy newDevice(listener, &IDeviceListener::newDevice);
    // byte 5 key 0x21, byte 7 0x31 and byte 9 0x52 give model 0x53, byte 8 firmware 7
    backend->queueReport(
        kPath, {0x0A, 0x05, 0, 0, 0, 0x21, 0, 0x31, 7, 0x52, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
    readAll();
    ASSERT_FALSE(backend->writes(kPath).isEmpty());
    EXPECT_EQ(backend->writes(kPath).first(), QByteArray::fromHex("0a04a00000"));
    ASSERT_EQ(firmware.count(), 1);
    EXPECT_EQ(firmware.at(0).at(0).toInt(), 0x53);
    EXPECT_EQ(firmware.at(0).at(1).toInt(), 7);
    EXPECT_EQ(context->device->firmware(), 7);
    EXPECT_EQ(newDevice.count(), 1);
    const QList<testsupport::DeviceCall> calls = logicOf(context.get())->calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.at(0).data.at(5), 0x21);
}

// Two all-zero reports while unidentified only count failures; the third emits one reset for this
// context and ends the listener without raising the count past two.
TEST_F(HidListenerTest, AllZeroReportsAskForOneResetFromTheThird) {
    TestFactory::instance().matching = false;
    QSignalSpy reset(listener, &IDeviceListener::resetListener);
    backend->queueReport(kPath, {});
    backend->queueReport(kPath, {});
    listener->startListen();
    ASSERT_TRUE(testsupport::waitUntil([&] { return listener->failedMatchCount() == 2; }, 10000));
    EXPECT_EQ(reset.count(), 0);
    backend->queueReport(kPath, {});
    ASSERT_TRUE(listener->waitForEnd(10000));
    ASSERT_EQ(reset.count(), 1);
    EXPECT_EQ(reset.at(0).at(0).value<DeviceContext*>(), context.get());
    EXPECT_EQ(listener->failedMatchCount(), 2);
}

// A failed read of an identified device emits deleteDevice once, closes and clears the handle, and
// removes its key from both maps; a later stop does not close again.
TEST_F(HidListenerTest, FailedReadOfIdentifiedDeviceUnplugsItAndClosesOnce) {
    QSignalSpy gone(listener, &IDeviceListener::deleteDevice);
    const QString key = context->device->key;
    backend->queueResult(kPath, -1);
    listener->startListen();
    ASSERT_TRUE(listener->waitForEnd(10000));
    EXPECT_EQ(gone.count(), 1);
    EXPECT_EQ(backend->closes(kPath), 1);
    EXPECT_EQ(context->device->handle, nullptr);
    {
        QMutexLocker lock(&RunEnv::deviceLock());
        EXPECT_FALSE(RunEnv::deviceListeners.contains(key));
        EXPECT_FALSE(RunEnv::deviceMessages.contains(key));
    }
    listener->stopListen();
    EXPECT_EQ(backend->closes(kPath), 1);
}

// Waits until the device logic exists, then stops from another thread. Stopping must return within
// 20 seconds while no report is pending, and it closes the handle only once.
TEST_F(HidListenerTest, StopReturnsWhileNoReportArrives) {
    listener->startListen();
    ASSERT_TRUE(testsupport::waitUntil([] { return TestFactory::instance().devicesCreated() == 1; },
                                       10000));
    auto stopped = std::async(std::launch::async, [&] { listener->stopListen(); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(listener->isFinished());
    EXPECT_EQ(backend->closes(kPath), 1);
    listener->stopListen();
    EXPECT_EQ(backend->closes(kPath), 1);
}

// Expected bytes per command; the two extra id pairs use their own command bytes for refresh, and
// scale, edge and os report write nothing on this device.
TEST_F(HidListenerTest, CommandsPerOperation) {
    using Op = std::function<void(IDeviceListener*)>;
    struct Case {
        const char* name;
        int vid;
        int pid;
        Op op;
        const char* hex; ///< empty: nothing written
    } cases[] = {
        {"refresh", kVid, kPid, [](IDeviceListener* l) { l->refresh(); }, "0a04a00000"},
        {"refresh 1EA7/0066", 0x1EA7, 0x0066, [](IDeviceListener* l) { l->refresh(); },
         "b52d000000000000"},
        {"refresh 24AE/4149", 0x24AE, 0x4149, [](IDeviceListener* l) { l->refresh(); },
         "ba0a04a00000"},
        {"paste", kVid, kPid, [](IDeviceListener* l) { l->paste(); }, "0a04a10119"},
        {"enter", kVid, kPid, [](IDeviceListener* l) { l->enter(); }, "0a04a10028"},
        {"status request", kVid, kPid, [](IDeviceListener* l) { l->requestStatus(); }, "0a032700"},
        {"mode 300", kVid, kPid, [](IDeviceListener* l) { l->writeMode(300); }, "0a03242c"},
        {"mode 1", kVid, kPid, [](IDeviceListener* l) { l->writeMode(1); }, "0a032401"},
        {"raw write", kVid, kPid,
         [](IDeviceListener* l) { l->write(QByteArray::fromHex("0a0322")); }, "0a0322"},
        {"scale", kVid, kPid, [](IDeviceListener* l) { l->scale(3); }, ""},
        {"edge", kVid, kPid, [](IDeviceListener* l) { l->edge(3); }, ""},
        {"os report", kVid, kPid, [](IDeviceListener* l) { l->osReport(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.vid, c.pid);
        c.op(listener);
        const QList<QByteArray> writes = backend->writes(kPath);
        // An empty hex string means the command must not write at all.
        if (*c.hex == '\0') {
            EXPECT_TRUE(writes.isEmpty());
            continue;
        }
        ASSERT_EQ(writes.size(), 1);
        EXPECT_EQ(writes.at(0).toHex(), QByteArray(c.hex));
    }
}

// Unlike the status request case with no stored report, a stored 64-byte report is answered
// through the signal and nothing is written.
TEST_F(HidListenerTest, StatusRequestAnswersFromStoredReportWithoutWriting) {
    context->device->setStatusReport(QByteArray(64, '\x0A'));
    QSignalSpy status(listener, &IDeviceListener::statusCodeChanged);
    listener->requestStatus();
    EXPECT_EQ(status.count(), 1);
    EXPECT_TRUE(backend->writes(kPath).isEmpty());
}

// After stopListen has closed the handle, paste writes nothing and the close count stays at one.
TEST_F(HidListenerTest, WriteAfterCloseWritesNothing) {
    listener->stopListen();
    listener->paste();
    EXPECT_TRUE(backend->writes(kPath).isEmpty());
    EXPECT_EQ(backend->closes(kPath), 1);
}

// The query is written exactly once. The serial takes bytes 2 to 5 of the reply in reverse,
// 0x44332211, then bytes 6 and 7 in reverse, 0x6655. The reply is not passed to the logic.
TEST_F(HidListenerTest, Code66DeviceAsksTwiceAndTakesItsIdFromTheFirstKeyReport) {
    open(0x1EA7, 0x0066);
    backend->queueReport(kPath, {0x0A, 0x05, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    listener->startListen();
    ASSERT_TRUE(listener->waitForEnd(10000));
    EXPECT_EQ(backend->writes(kPath).count(QByteArray::fromHex("b52d000000000000")), 1);
    EXPECT_EQ(context->device->serial().toLower(), QStringLiteral("44332211-6655"));
    EXPECT_EQ(logicOf(context.get())->count(), 0);
}

// The product's enabled functions and system listen mode decide whether a system listener is
// created and whether HID reports are still read.
TEST_F(HidListenerTest, KeyboardMessageModeDecidesWhetherHidIsRead) {
    struct Case {
        const char* enabled;
        const char* listenMode;
        bool systemListener;
        bool readsHid;
    } cases[] = {
        {"", "", false, true},
        {"", "system", true, false},
        {"", "both", true, true},
        {"", "hid", false, true},
        {"enable_systemListen", "", true, false},
        {"is_usbhelper", "", true, false},
        {"enable_systemListen,enable_hid", "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.enabled) + "/" + c.listenMode);
        TestFactory::instance().product.enableFunctions = QString::fromLatin1(c.enabled);
        TestFactory::instance().product.systemListenMode = QString::fromLatin1(c.listenMode);
        open(kVid, kPid);
        backend->queueReport(kPath, {0x0A, 0, 0, 0, 0, 1});
        listener->startListen();
        if (c.readsHid) {
            // The key report is read once the device has identified itself.
            ASSERT_TRUE(testsupport::waitUntil([&] { return backend->drained(kPath); }, 10000));
            listener->stopListen();
            ASSERT_NE(context->logic, nullptr);
            EXPECT_EQ(logicOf(context.get())->count(), 1);
        } else {
            // When HID is not read, the listener ends on its own and the queued key report stays
            // in the backend.
            ASSERT_TRUE(listener->waitForEnd(10000));
            EXPECT_FALSE(backend->drained(kPath));
        }
        EXPECT_EQ(context->systemListener != nullptr, c.systemListener);
    }
}

} // namespace
