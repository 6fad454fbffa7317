/*
 * Exercises UsbOtaThread, a reader thread that opens the HID interface chosen by setTarget, writes
 * padded reports through send and emits each incoming report as new_data. openDevice,
 * disconnectDevice and requestStop are called from the test thread while the loop runs. The tests
 * therefore check which signals have already arrived when a call returns, when handles are opened
 * and closed, and that a paused loop stops reading. refreshDeviceList is checked separately, on a
 * backend of its own.
 */
#include "OtaFakeBackend.h"
#include "support/TestSupport.h"

#include "logic/businessLogic/monitor/UsbOtaThread.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace otatest;

namespace {

/// A reader thread aimed at the update interface of the fake device.
struct ThreadFixture : ::testing::Test {
    OtaFakeBackend hid;
    UsbOtaThread thread;

    // The thread is started before any open. The tests call resume only after openDevice succeeds.
    void SetUp() override {
        addOtaDevice(hid);
        thread.setTarget(0x1234, 0x5678, 1);
        thread.start();
    }
};

TEST_F(ThreadFixture, SendPadsToOneReportAndCountsOnlyAFullWriteAsSuccess) {
    QSignalSpy errors(&thread, &UsbOtaThread::usb_send_error);
    const uint8_t payload[3] = {0x01, 0x00, 0x00};
    // No handle is open yet, so send writes nothing.
    thread.send(payload, 3);
    EXPECT_TRUE(hid.writes("ota").isEmpty()) << "nothing is written before the open";

    QSignalSpy connects(&thread, &UsbOtaThread::usb_connect);
    ASSERT_TRUE(thread.openDevice());
    // The signal is counted right after openDevice returns, so it is emitted during the call.
    ASSERT_EQ(connects.count(), 1) << "usb_connect reached us before openDevice returned";
    EXPECT_EQ(connects.at(0).at(0).toString(), QStringLiteral("OTA Pointer"));
    EXPECT_EQ(thread.isClosed(), 0);
    thread.resume();

    const uint8_t version[3] = {0x02, 0x06, 0x00};
    thread.send(version, 3);
    ASSERT_EQ(hid.writes("ota").size(), 1);
    // The expected report is 65 bytes. Byte 0 stays zero and the payload starts at byte 1. For
    // {0x02, 0x06, 0x00}, bytes 1 and 2 are set and the remaining 62 bytes are zero padding.
    QByteArray expected(65, '\0');
    expected[1] = 0x02;
    expected[2] = 0x06;
    EXPECT_EQ(hid.writes("ota").at(0), expected);
    EXPECT_EQ(errors.count(), 0);

    // A result of 64 is one byte short of the 65-byte report, -1 is an error and 1 is a short
    // write. Each one counts as a failure and emits one usb_send_error with an empty string.
    for (int result : {64, -1, 1}) {
        SCOPED_TRACE(result);
        hid.writeResult = result;
        errors.clear();
        thread.send(payload, 3);
        ASSERT_EQ(errors.count(), 1);
        EXPECT_EQ(errors.at(0).at(0).toString(), QString(""));
    }
}

TEST_F(ThreadFixture, ReportsArriveAsCopiesAndDisconnectReleasesTheHandle) {
    QSignalSpy data(&thread, &UsbOtaThread::new_data);
    ASSERT_TRUE(thread.openDevice());
    thread.resume();
    // Two reports are queued back to back, so the second read can happen before the first signal
    // is examined.
    hid.queueReport("ota", {0x00, 0x05, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12});
    hid.queueReport("ota", {0x00, 0x03});
    ASSERT_TRUE(testsupport::waitUntil([&] { return data.count() == 2; }));
    // Each new_data holds 64 bytes laid out as queued. The first still shows 0x05 at byte 1 after
    // the second read, so each signal carries its own copy, not the read buffer.
    EXPECT_EQ(data.at(0).at(0).toByteArray().size(), 64);
    EXPECT_EQ(data.at(0).at(0).toByteArray().at(1), 0x05) << "the second read kept out";

    QSignalSpy disconnects(&thread, &UsbOtaThread::usb_disconnect);
    // usb_disconnect and isClosed are already set when disconnectDevice returns. The close of the
    // handle happens later, so it is awaited.
    thread.disconnectDevice();
    EXPECT_EQ(disconnects.count(), 1);
    EXPECT_EQ(thread.isClosed(), 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return hid.closes("ota") == 1; }));
    const uint8_t payload[3] = {1, 0, 0};
    const int before = hid.writes("ota").size();
    // After the disconnect, send writes nothing.
    thread.send(payload, 3);
    EXPECT_EQ(hid.writes("ota").size(), before);

    // Open again: a second handle, closed once the thread stops.
    ASSERT_TRUE(thread.openDevice());
    thread.resume();
    // Stopping the thread closes the second handle, which makes two opens and two closes in all.
    thread.requestStop();
    ASSERT_TRUE(thread.wait(testsupport::kDefaultWaitMs));
    EXPECT_EQ(hid.opens("ota"), 2);
    EXPECT_EQ(hid.closes("ota"), 2);
}

TEST_F(ThreadFixture, VanishedDeviceIsClosedAndReportedWithoutSpinning) {
    QSignalSpy disconnects(&thread, &UsbOtaThread::usb_disconnect);
    ASSERT_TRUE(thread.openDevice());
    thread.resume();
    // This is the loop-pass baseline for judging whether the loop spins after the device
    // disappears.
    const quint64 passesBefore = thread.loopPasses();
    // gone makes every read on the fake fail.
    hid.gone = true;
    ASSERT_TRUE(testsupport::waitUntil([&] { return disconnects.count() == 1; }, 30000));
    EXPECT_EQ(thread.isClosed(), 1);
    EXPECT_EQ(hid.closes("ota"), 1);
    // Once reported, the loop is paused and reads no more.
    const int reads = hid.failedReads;
    QThread::msleep(50);
    EXPECT_EQ(hid.failedReads, reads);
    // Read failures stay flat for 50 ms and the loop makes fewer than 1000 passes in all, so the
    // loop paused instead of retrying failed reads.
    EXPECT_LT(thread.loopPasses() - passesBefore, 1000u);
}

TEST_F(ThreadFixture, OpenFailuresReportNullptr) {
    struct Case {
        int interfaceNumber;
        bool refuse;
    };
    // Interface 7 matches no entry. Interface 1 matches, but refuseOpen makes its open fail. Both
    // give false, one usb_send_error of "nullptr" and isClosed 1.
    for (const Case& c : {Case{7, false}, Case{1, true}}) {
        SCOPED_TRACE(c.interfaceNumber);
        if (c.refuse)
            hid.refuseOpen("ota");
        QSignalSpy errors(&thread, &UsbOtaThread::usb_send_error);
        thread.setTarget(0x1234, 0x5678, c.interfaceNumber);
        EXPECT_FALSE(thread.openDevice());
        ASSERT_EQ(errors.count(), 1);
        EXPECT_EQ(errors.at(0).at(0).toString(), QStringLiteral("nullptr"));
        EXPECT_EQ(thread.isClosed(), 1);
    }
}

TEST(UsbOtaThreadTable, HoldsAHundredDevicesAndClearsStaleRows) {
    OtaFakeBackend hid;
    auto fill = [&](int count) {
        hid.clearEntries();
        for (int i = 0; i < count; ++i)
            hid.addEntry({"dev" + std::to_string(i), 0x1000 + i, 0x2000 + i, L"M",
                          L"P" + std::to_wstring(i), L"S", 0, 0, i % 3, 0});
    };
    // Even with 101 entries, row 99 holds entry 99: vendor 0x1000 + 99, product "P99" and
    // interface 99 % 3 = 0, taken from the ninth entry field.
    fill(101);
    const auto& full = UsbOtaThread::refreshDeviceList();
    EXPECT_EQ(full[99].vendorId, 0x1000 + 99);
    EXPECT_EQ(full[99].product, QStringLiteral("P99"));
    EXPECT_EQ(full[99].interfaceNumber, 0);

    fill(100);
    EXPECT_EQ(UsbOtaThread::refreshDeviceList()[99].path, QStringLiteral("dev99"));

    // Refilling with three entries clears row 3 and up to vendor 0 and an empty path, so no rows
    // survive from the earlier 100.
    fill(3);
    const auto& few = UsbOtaThread::refreshDeviceList();
    EXPECT_EQ(few[2].path, QStringLiteral("dev2"));
    EXPECT_EQ(few[3].vendorId, 0);
    EXPECT_TRUE(few[3].path.isEmpty());
}

TEST(UsbOtaThreadOpen, LastMatchingEntryIsOpened) {
    OtaFakeBackend hid;
    // All three entries share vendor and product, and two of them are on interface 1.
    hid.addEntry({"first", 0x1234, 0x5678, L"M", L"P", L"S", 0, 0, 1, 0});
    hid.addEntry({"other", 0x1234, 0x5678, L"M", L"P", L"S", 0, 0, 2, 0});
    hid.addEntry({"second", 0x1234, 0x5678, L"M", L"P", L"S", 0, 0, 1, 0});
    UsbOtaThread thread;
    thread.setTarget(0x1234, 0x5678, 1);
    ASSERT_TRUE(thread.openDevice());
    // The later matching entry is opened and the earlier one is never opened.
    EXPECT_EQ(hid.opens("second"), 1);
    EXPECT_EQ(hid.opens("first"), 0);
}

TEST(UsbOtaThreadOpen, AReaderLoopingDuringTheOpenKeepsTheFreshHandle) {
    // The product string is read while the open is under way; the reader, running and paused
    // as the update helper starts it, loops meanwhile.
    struct SlowProductBackend : OtaFakeBackend {
        const UsbOtaThread* reader = nullptr;
        // Blocks the open until the reader loop has made five more passes, for up to 2000 ms, so
        // the loop runs while the open is in progress.
        QString productString(hid_device* handle) override {
            const quint64 from = reader->loopPasses();
            testsupport::waitUntil([&] { return reader->loopPasses() >= from + 5; }, 2000);
            return OtaFakeBackend::productString(handle);
        }
    } hid;
    addOtaDevice(hid);
    UsbOtaThread thread;
    hid.reader = &thread;
    thread.setTarget(0x1234, 0x5678, 1);
    thread.start();
    ASSERT_TRUE(thread.openDevice());
    const uint8_t payload[3] = {0x01, 0x00, 0x00};
    thread.send(payload, 3);
    // The write goes through and nothing was closed, so the looping reader left the fresh handle
    // alone.
    EXPECT_EQ(hid.writes("ota").size(), 1);
    EXPECT_EQ(hid.closes("ota"), 0);
    EXPECT_EQ(thread.isClosed(), 0);
    thread.requestStop();
    thread.wait();
    // The single close comes from the stop.
    EXPECT_EQ(hid.closes("ota"), 1);
}

} // namespace
