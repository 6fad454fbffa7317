// What a smart mouse's reports say about its DPI step, feature switches, battery and serial,
// and the command reports that set them.

#include "DeviceTestSupport.h"
#include "LogicTestSupport.h"
#include "device/DeviceIdentification.h"
#include "device/mouse/common/MouseDevice.h"
#include "device/mouse/common/MouseDpiTable.h"
#include "support/LogCapture.h"
#include "support/MainWindowCalls.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

using namespace devicetest;

namespace {

constexpr const char* kDpiError =
    "The optical IC is not in list, please check! 光电ic不存在或者无法找到对应的dpi数据";
constexpr const char* kSerialError = "buf[10] == 0, serial Number is empty";

/// A status report without a key: DPI type at byte 7, DPI byte at byte 4, a serial at 10.
QByteArray statusReport(int dpiType, int dpiByte, const std::map<int, int>& more = {}) {
    // Thirty-two zero bytes, so any byte not set here reads as zero: battery (byte 3), the feature
    // byte (1) and the old switch bytes (6 and 9) stay off unless `more` sets them.
    QByteArray report(32, '\0');
    report[7] = char(dpiType);
    report[4] = char(dpiByte);
    // Byte 10 is nonzero by default so the serial step finds a serial; with bytes 11 to 15 zero it
    // yields the same serial SetUp gives the device.
    report[10] = 0x52;
    // Applied last, so `more` can also override bytes 4, 7 and 10, as {10, 0x00} does to clear the
    // serial byte.
    for (const auto& [index, value] : more)
        report[index] = char(value);
    return report;
}

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// Counts captured lines containing the text since the last clear; SetUp clears the capture, so
// counts start at zero in each test.
int logged(const char* text) {
    return testsupport::LogCapture::instance().matching(QString::fromUtf8(text)).size();
}

// Counts only statistic-event lines that also carry the text, so the plain error line with the
// same message is not counted here; the prefix must match the device code's text letter for
// letter.
int statEventsWith(const char* text) {
    int count = 0;
    for (const QString& line : testsupport::LogCapture::instance().matching(
             QStringLiteral("send eror event to statistic:")))
        count += line.contains(QString::fromUtf8(text)) ? 1 : 0;
    return count;
}

/// A USB mouse with a serial, its listener recording what is written; the context owns both.
class MouseStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerRequestTypes();
        testsupport::LogCapture::instance().clear();
        // The numbers in the name are 0x5678 and 0x1234 in decimal, the vendor and product ids set
        // just below.
        context.reset(newContext(QStringLiteral("Acme-Mouse-22136-4660")));
        context->device->vendorId = 0x5678;
        context->device->productId = 0x1234;
        // Set before renew so the first MouseDevice already has a serial; it is "kvel" followed by
        // bytes 10 to 15 of a default statusReport in hex.
        context->device->serialNumber = QStringLiteral("kvel520000000000");
        renew();
    }

    /// A fresh logic for the context, as a reconnected device would get.
    void renew() {
        // The context owns its logic, so the old one is deleted before the new one replaces it; a
        // new logic also starts with no DPI list, which only its first report fills.
        delete context->logic;
        mouse = new MouseDevice(context.get());
        context->logic = mouse;
        // The listener is made once and survives renew, so recorded writes and refresh counts add
        // up over a test unless cleared.
        if (!context->listener) {
            listener = new testsupport::ListenerRecorder(context.get());
            context->listener = listener;
        }
    }

    void feed(const QByteArray& report) { devicetest::feed(*mouse, report); }

    // Declared before context, so it is destroyed after the context and its logic.
    ServicesGuard guard;
    std::unique_ptr<DeviceContext> context;
    MouseDevice* mouse = nullptr;
    testsupport::ListenerRecorder* listener = nullptr;
};

// stepForCode picks the last step of the row whose code is at most the given one, falls back to
// step 0 below the first code, and gives -1 for index and DPI when the row is empty or absent. In
// row 6, 800 has code 0x0E and 1600 has 0x1B, so 0x0D lies below the first code and 0x1C maps back
// to 1600.
TEST(MouseDpiTableLookup, StepsAndCodesOfARow) {
    struct Case {
        int row;
        int code;
        int index;
        int dpi;
    };
    const Case cases[] = {
        {6, 0x1B, 2, 1600},  // a step's own code
        {6, 0x1C, 2, 1600},  // between two codes: the lower step
        {6, 0x0D, 0, 800},   // below the first code
        {6, 0x42, 5, 4000},  // the last code
        {6, 0x60, 5, 4000},  // above the last code: still the last step
        {10, 0xF0, 4, 5000}, // codes compare unsigned
        {5, 0x1B, -1, -1},   // an empty row
        {13, 0x01, -1, -1},  // no row
    };
    const MouseDpiTable& table = MouseDpiTable::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " code " << c.code);
        const MouseDpiTable::Selection step = table.stepForCode(uchar(c.code), c.row);
        EXPECT_EQ(step.index, c.index);
        EXPECT_EQ(step.dpi, c.dpi);
    }
    // codeForDpi answers only for a DPI that is a step of the row: 1000 is not in row 6 and row 5
    // has no steps, so both give NoCode.
    EXPECT_EQ(table.codeForDpi(1600, 6), 0x1B);
    EXPECT_EQ(table.codeForDpi(800, 1), 0x01);
    EXPECT_EQ(table.codeForDpi(1000, 6), MouseDpiTable::NoCode);
    EXPECT_EQ(table.codeForDpi(800, 5), MouseDpiTable::NoCode);
}

// The row comes from byte 7, with 0xA6 selecting the same row as 0x06. A byte of 0x70 lies above
// row 6's last code 0x42, so the step is the last one, 4000.
TEST_F(MouseStatusTest, ReportSelectsTheStepOfItsRow) {
    struct Case {
        int dpiType;
        int dpiByte;
        int index;
        int dpi;
        QStringList dpis;
    };
    const QStringList row6 = {"800", "1200", "1600", "2400", "3200", "4000"};
    const Case cases[] = {
        {0x06, 0x1B, 2, 1600, row6}, {0x06, 0x1C, 2, 1600, row6}, {0x06, 0x0D, 0, 800, row6},
        {0xA6, 0x70, 5, 4000, row6}, // high bits of the type are no part of the row
        {0x15, 0x1B, -1, -1, {}},    // row 5 is empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpiType << " " << c.dpiByte);
        // Renewed per case because only a new logic's first report sets the DPI list.
        renew();
        feed(statusReport(c.dpiType, c.dpiByte));
        const MouseStatus status = mouse->status();
        EXPECT_EQ(status.dpiIndex, c.index);
        EXPECT_EQ(status.dpi, c.dpi);
        EXPECT_EQ(mouse->currentDpi(), c.dpi);
        EXPECT_EQ(mouse->dpis(), c.dpis);
    }
}

// The list is set by the first report and kept: a first report with an empty row leaves it empty
// even after a row-6 report, while the current step is still read from each report's own row.
TEST_F(MouseStatusTest, DpiListComesFromTheFirstTypeOnly) {
    feed(statusReport(0x15, 0x1B));
    feed(statusReport(0x06, 0x1B));
    EXPECT_TRUE(mouse->dpis().isEmpty());
    EXPECT_EQ(mouse->currentDpi(), 1600) << "the step still follows the reports";

    renew();
    // Type 0x02 gives row 2, whose four steps stay the list although the next report uses row 6.
    feed(statusReport(0x02, 0x20));
    feed(statusReport(0x06, 0x1B));
    EXPECT_EQ(mouse->dpis(), QStringList({"800", "1200", "1600", "2400"}));
}

TEST_F(MouseStatusTest, MainWindowHearsAChangedStepAfterANonZeroByte) {
    testsupport::MainWindowCalls window{devicetest::mouseWindowSlots()};
    // 0x14 is the first report; 0x1B changes the step; the repeat does not; a zero byte is a
    // change, but the step after it is not announced.
    for (int byte : {0x14, 0x1B, 0x1B, 0x00, 0x28})
        feed(statusReport(0x06, byte));
    // 0x1B is step 2 (1600) of row 6; the zero byte lies below the first code, so step 0 (800);
    // 0x28 is step 3 and shows only in status.
    const QStringList expected = {"setCurrentDpi(2, 1600)", "setCurrentDpi(0, 800)"};
    // The window calls come after feed returns, so the test polls; processEvents then delivers
    // anything still pending, so an extra call would fail the comparison.
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.calls().size() >= expected.size(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.texts(), expected);
    EXPECT_EQ(mouse->status().dpiIndex, 3);
}

// In the feature byte 0x04 turns on open-URL and 0x02 lighting, as the rows with 0x06, 0x04 and
// 0x02 show; the old bytes are byte 6 for lighting and byte 9 for open-URL. Maker names match
// regardless of case, and one maker mixes both sources.
TEST_F(MouseStatusTest, SwitchesFollowTheProtocolTheDeviceSpeaks) {
    struct Case {
        const char* name;
        bool ble;
        const char* uuid;
        const char* maker;
        int featureByte;
        int oldLightByte;
        int oldOpenUrlByte;
        bool openUrl;
        bool light;
    };
    const char* first = "{0000FFF1-0000-1000-8000-00805F9B34FB}";
    const char* second = "{0783fff1-8535-b5a0-7140-a304d2495cb8}";
    const Case cases[] = {
        {"USB reads the old bytes", false, "", "Acme", 0x06, 0x00, 0x00, false, false},
        {"USB old bytes on", false, "", "Acme", 0x00, 0x01, 0x01, true, true},
        {"upper-case first uuid", true, first, "", 0x06, 0x00, 0x00, true, true},
        {"upper-case first uuid, light only", true, first, "", 0x02, 0x01, 0x01, false, true},
        {"second uuid", true, second, "", 0x04, 0x00, 0x00, true, false},
        {"another uuid reads the old bytes", true, "{0000180f-0000-1000-8000-00805f9b34fb}", "",
         0x06, 0x00, 0x00, false, false},
        {"a uuid counts only over Bluetooth", false, first, "", 0x06, 0x00, 0x00, false, false},
        {"maker in other case", false, "", "OMBRY.ai", 0x06, 0x00, 0x00, true, true},
        {"maker vuxa", false, "", "vuxa.ltd", 0x02, 0x00, 0x01, false, true},
        {"maker usbAudio", false, "", "ombry.usbaudio", 0x04, 0x01, 0x00, true, false},
        {"ulvarn: open-URL from the feature byte", false, "", "ulvarn", 0x04, 0x00, 0x00, true,
         false},
        {"ulvarn: lighting from the old byte", false, "", "ulvarn", 0x02, 0x01, 0x01, false, true},
    };
    // One logic serves every case; only identity fields change between reports, and each report's
    // switches are checked under the identity just set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bluetooth rows clear the USB ids; the row with a uuid but USB ids shows a uuid alone
        // does not switch to the feature byte.
        context->device->vendorId = c.ble ? 0 : 0x5678;
        context->device->productId = c.ble ? 0 : 0x1234;
        context->device->serviceUuid = QString::fromLatin1(c.uuid);
        context->device->manufacturer = QString::fromLatin1(c.maker);
        feed(statusReport(0x06, 0x1B,
                          {{1, c.featureByte}, {6, c.oldLightByte}, {9, c.oldOpenUrlByte}}));
        EXPECT_EQ(mouse->isOpenUrlEnabled(), c.openUrl);
        EXPECT_EQ(mouse->isLightEnabled(), c.light);
        const MouseStatus status = mouse->status();
        EXPECT_EQ(status.enableOpenUrl, c.openUrl ? 1 : 0);
        EXPECT_EQ(status.enableLight, c.light ? 1 : 0);
    }
}

// The query thread checks it never sees a half-updated state: the list is empty or row 6's six
// steps, and the DPI is 0 before the first report or one of the two alternating steps, 1600 (0x1B)
// and 2400 (0x28).
TEST_F(MouseStatusTest, QueryThreadReadsWhileReportsArrive) {
    std::atomic<bool> done{false};
    std::thread query([&] {
        while (!done) {
            const QStringList dpis = mouse->dpis();
            EXPECT_TRUE(dpis.isEmpty() || dpis.size() == 6);
            const MouseStatus status = mouse->status();
            EXPECT_TRUE(status.dpi == 0 || status.dpi == 1600 || status.dpi == 2400);
        }
    });
    for (int i = 0; i < 300; ++i)
        feed(statusReport(0x06, i % 2 ? 0x1B : 0x28, {{3, i & 0x7F}}));
    done = true;
    query.join();
    EXPECT_EQ(mouse->dpis().size(), 6);
}

TEST_F(MouseStatusTest, DpiCommandOfTheDevicesRow) {
    // Without a report the row is unknown, so no command can be built.
    EXPECT_TRUE(mouse->dpiCommand(800).isEmpty()) << "no row before the first report";
    feed(statusReport(0x06, 0x1B));
    // Cleared so only the logging of the dpiCommand calls below is counted.
    testsupport::LogCapture::instance().clear();
    // The last byte is 1600's code in row 6, 0x1B, the same value codeForDpi gives.
    EXPECT_EQ(mouse->dpiCommand(1600), hex("0a03221b"));
    EXPECT_EQ(logged(kDpiError), 0);
    // 1000 has no code in row 6: the command is empty and the failure is logged once at error
    // level and sent once as a statistic event.
    EXPECT_TRUE(mouse->dpiCommand(1000).isEmpty());
    EXPECT_EQ(testsupport::LogCapture::instance()
                  .matching(QString::fromUtf8(kDpiError), QsLogging::ErrorLevel)
                  .size(),
              1);
    EXPECT_EQ(statEventsWith(kDpiError), 1);
}

// Before any report setDpi asks for a refresh and holds the value; the write goes out only after a
// report arrives and after feed returns, hence the wait. 800 in row 6 is code 0x0E.
TEST_F(MouseStatusTest, DpiBeforeTheFirstReportWaitsForOne) {
    mouse->setDpi(800);
    EXPECT_EQ(listener->count("refresh"), 1);
    EXPECT_TRUE(listener->data("write").isEmpty()) << "nothing before the wait ends";
    feed(statusReport(0x06, 0x14));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !listener->data("write").isEmpty(); }));
    EXPECT_EQ(listener->data("write"), QList<QByteArray>{hex("0a03220e")});

    // Once the row is known the report goes at once, with no refresh.
    listener->clear("write");
    mouse->setDpi(1200);
    // 1200 in row 6 is 0x14, the byte the report above carried.
    EXPECT_EQ(listener->data("write"), QList<QByteArray>{hex("0a032214")});
    EXPECT_EQ(listener->count("refresh"), 1);
}

// A call from another thread takes the same path: one refresh, then the write after the report.
TEST_F(MouseStatusTest, DpiFromAQueryThreadStillWaitsForTheReport) {
    std::thread query([this] { mouse->setDpi(800); });
    query.join();
    EXPECT_EQ(listener->count("refresh"), 1);
    feed(statusReport(0x06, 0x14));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !listener->data("write").isEmpty(); }));
    EXPECT_EQ(listener->data("write"), QList<QByteArray>{hex("0a03220e")});
}

// No report arrives, so when the wait runs out the value is dropped with a "not written" line and
// nothing is written.
TEST_F(MouseStatusTest, DpiWithoutAReportIsDropped) {
    mouse->setDpi(800);
    ASSERT_TRUE(testsupport::waitUntil([] { return logged("not written") > 0; }));
    EXPECT_TRUE(listener->data("write").isEmpty());
}

TEST_F(MouseStatusTest, DpiWaitEndsWithTheLogic) {
    mouse->setDpi(800);
    feed(statusReport(0x06, 0x14));
    // The logic is deleted between the report and the delayed write; the pointer is cleared so
    // nothing reaches the deleted object.
    delete context->logic;
    context->logic = nullptr;
    mouse = nullptr;
    // Started later and longer, so it fires after the wait would have.
    bool past = false;
    // kDelayedDpiMSecs + 100 lets this timer fire only after the write's delay has passed, so an
    // empty write list means the pending write ended with the logic.
    QTimer::singleShot(MouseDevice::kDelayedDpiMSecs + 100, [&past] { past = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return past; }));
    EXPECT_TRUE(listener->data("write").isEmpty());
}

// The report fixes row 6 first, so every command goes out at once; the final refresh count of zero
// checks that none waited for a report.
TEST_F(MouseStatusTest, CommandReports) {
    feed(statusReport(0x06, 0x1B));
    struct Case {
        const char* name;
        std::function<void(MouseDevice&)> act;
        QList<QByteArray> written;
    };
    auto status = [](int dpi, int openUrl, int light) {
        MouseStatus s;
        s.dpi = dpi;
        s.enableOpenUrl = openUrl;
        s.enableLight = light;
        return s;
    };
    // applyStatus skips DPI at -1 and 0 and a switch at -1; 2400 in row 6 is code 0x28, and
    // lighting 2 is written as 01. When several parts apply, DPI goes first, then open-URL, then
    // lighting.
    const Case cases[] = {
        {"page status: open-URL on, lighting off, no DPI",
         [&](MouseDevice& m) { m.applyStatus(status(-1, 1, 0)); },
         {hex("0a032301"), hex("0a032100")}},
        {"page status: DPI first, then the switches",
         [&](MouseDevice& m) { m.applyStatus(status(2400, 0, 2)); },
         {hex("0a032228"), hex("0a032300"), hex("0a032101")}},
        {"nothing to apply", [&](MouseDevice& m) { m.applyStatus(status(0, -1, -1)); }, {}},
        {"lighting on", [](MouseDevice& m) { m.setLightEnabled(true); }, {hex("0a032101")}},
        {"open-URL off", [](MouseDevice& m) { m.setOpenUrlEnabled(false); }, {hex("0a032300")}},
        {"device mode on", [](MouseDevice& m) { m.setDeviceMode(true); }, {hex("0a032401")}},
        {"device mode off", [](MouseDevice& m) { m.setDeviceMode(false); }, {hex("0a032400")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so each compares only its own writes.
        listener->clear("write");
        c.act(*mouse);
        EXPECT_EQ(listener->data("write"), c.written);
    }
    EXPECT_EQ(listener->count("refresh"), 0);
}

TEST_F(MouseStatusTest, StatusAsJson) {
    // Type 0x07 selects row 7, where byte 0x1A is step 2, 1000. This USB device reads the old
    // bytes, so byte 9 gives open-URL 1 and byte 6, left zero, gives lighting off.
    feed(statusReport(0x07, 0x1A, {{3, 0xFF}, {9, 0x01}}));
    const MouseStatus status = mouse->status();
    EXPECT_EQ(status.battery, 255);
    const QJsonObject json = QJsonDocument::fromJson(status.toJson().toUtf8()).object();
    // iC holds the type byte as a one-character string, here the character with code 7.
    ASSERT_TRUE(json.value("iC").isString());
    EXPECT_EQ(json.value("iC").toString(), QString(QChar(7)));
    EXPECT_EQ(json.value("dpi").toInt(), 1000);
    EXPECT_EQ(json.value("dpiIndex").toInt(), 2);
    // The switches differ in JSON type: open-URL is a number, lighting a bool.
    ASSERT_TRUE(json.value("enableOpenUrl").isDouble());
    EXPECT_EQ(json.value("enableOpenUrl").toInt(), 1);
    ASSERT_TRUE(json.value("enableLight").isBool());
    EXPECT_FALSE(json.value("enableLight").toBool());
    EXPECT_FALSE(json.value("isBlueTooth").toBool());
    EXPECT_EQ(json.value("battery").toInt(), 255);
    EXPECT_FALSE(status.toJson().contains(QLatin1Char(' '))) << "compact";

    // A default status has open-URL -1, lighting false and an empty iC.
    const QJsonObject empty = QJsonDocument::fromJson(MouseStatus().toJson().toUtf8()).object();
    EXPECT_EQ(empty.value("enableOpenUrl").toInt(), -1);
    EXPECT_FALSE(empty.value("enableLight").toBool());
    EXPECT_EQ(empty.value("iC").toString(), QString());

    DeviceIdentification ble = bleEntry("{0000fff1-0000-1000-8000-00805f9b34fb}", 7);
    // isBlueTooth follows the context's identification; it is reset before `ble` goes out of scope
    // so the context keeps no pointer to it.
    context->deviceIdent = &ble;
    EXPECT_TRUE(mouse->status().isBlueTooth);
    context->deviceIdent = nullptr;
}

TEST_F(MouseStatusTest, BatteryAndLinksAnnouncedOnChange) {
    // notifyChange carries the kind of change, the previous status and the new one, in that order.
    QSignalSpy spy(mouse, &IDeviceLogic::notifyChange);
    feed(statusReport(0x06, 0x1B, {{3, 0xFF}}));
    feed(statusReport(0x06, 0x1B, {{3, 0xFF}}));
    ASSERT_EQ(spy.size(), 1) << "the same battery twice is one change";
    EXPECT_EQ(spy.at(0).at(0).value<NotifyType>(), Notify_StatusChanged);
    const DeiveStatus now = spy.at(0).at(2).value<DeiveStatus>();
    EXPECT_EQ(now.battery, 255);
    EXPECT_EQ(now.bleLink, -1);
    EXPECT_EQ(now.usbLink, 1);
    EXPECT_EQ(spy.at(0).at(1).value<DeiveStatus>(), DeiveStatus());
    EXPECT_EQ(mouse->status().battery, 255);

    DeviceIdentification ble = bleEntry("{0000fff1-0000-1000-8000-00805f9b34fb}", 7);
    context->deviceIdent = &ble;
    // The battery is unchanged, but the links change with the Bluetooth identification, which is
    // enough for a second signal.
    feed(statusReport(0x06, 0x1B, {{3, 0xFF}}));
    ASSERT_EQ(spy.size(), 2);
    const DeiveStatus overBle = spy.at(1).at(2).value<DeiveStatus>();
    EXPECT_EQ(overBle.bleLink, 1);
    EXPECT_EQ(overBle.usbLink, -1);
    context->deviceIdent = nullptr;
}

// With no serial and byte 10 zero, each report still sends Notify_Reset, while the error log and
// statistic event happen only once.
TEST_F(MouseStatusTest, MissingSerialIsReportedOncePerDevice) {
    context->device->serialNumber.clear();
    QSignalSpy spy(mouse, &IDeviceLogic::notifyChange);
    for (int i = 0; i < 5; ++i)
        feed(statusReport(0x06, 0x1B, {{10, 0x00}}));
    EXPECT_EQ(testsupport::LogCapture::instance()
                  .matching(QString::fromUtf8(kSerialError), QsLogging::ErrorLevel)
                  .size(),
              1);
    EXPECT_EQ(statEventsWith(kSerialError), 1);
    int resets = 0;
    for (const QList<QVariant>& args : spy)
        resets += args.at(0).value<NotifyType>() == Notify_Reset ? 1 : 0;
    EXPECT_EQ(resets, 5) << "the pages are still told every time";

    // The serial is "kvel" followed by bytes 10 to 15 in hex: 52, 00, 34, 00, 00, 00.
    feed(statusReport(0x06, 0x1B, {{10, 0x52}, {12, 0x34}}));
    EXPECT_EQ(context->device->serial(), QStringLiteral("kvel520034000000"));
    spy.clear();
    // The battery stays 0 in this report, so an empty spy shows neither a reset nor a status
    // event.
    feed(statusReport(0x06, 0x1B));
    EXPECT_TRUE(spy.isEmpty()) << "a serial ends the resets";
}

TEST_F(MouseStatusTest, FrameShorterThanTenBytesChangesNothing) {
    context->device->serialNumber.clear();
    QSignalSpy spy(mouse, &IDeviceLogic::notifyChange);
    // Frames of 0, 4 and 9 bytes are dropped before any step: no serial check, no status read and
    // no signal.
    for (int length : {0, 4, 9}) {
        SCOPED_TRACE(length);
        feed(statusReport(0x06, 0x1B, {{3, 80}, {10, 0x00}}).left(length));
        EXPECT_TRUE(spy.isEmpty()) << "no reset and no status event";
        EXPECT_EQ(logged(kSerialError), 0) << "no serial step";
        EXPECT_EQ(statEventsWith(kSerialError), 0);
        EXPECT_EQ(mouse->currentDpi(), 0) << "no status read";
    }
    // From ten bytes on a frame is a status; serial bytes beyond the frame read as zero.
    feed(statusReport(0x06, 0x1B, {{3, 80}}).left(11));
    EXPECT_EQ(logged(kSerialError), 0);
    EXPECT_EQ(context->device->serial(), QStringLiteral("kvel520000000000"));
    EXPECT_FALSE(spy.isEmpty());
}

} // namespace
