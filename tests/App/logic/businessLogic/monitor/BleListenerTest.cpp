/*
 * Exercises a WinRtBleListener bound to one DeviceContext by feeding notifications straight into
 * onReceiveBleData and checking where each one ends up. A notification can become notifyRowdata
 * frames, a stored status report with a statusCodeChanged signal, or an entry in the attached
 * logic's handleData record. Commands are checked through the plug-in's recorded writes, which
 * clearPluginRecord empties. Each test starts from a fresh context built in SetUp. identify()
 * attaches a recording logic so replies go to handleData; tests that skip it exercise the
 * identifying path through MouseFactory and RunEnv's registry.
 */
#include "BleTestSupport.h"
#include "support/LogCapture.h"

#include "logic/businessLogic/monitor/WinRtBleListener.h"
#include "logic/common/DeviceHardwareInfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <functional>

using namespace bletest;

namespace {

// Decodes the hex and pads it on the right with fill up to length; longer input is kept whole. For
// example, bytesOf("9c", 70) is 0x9c followed by 69 bytes of 0x11.
QByteArray bytesOf(const char* hex, int length, char fill = '\x11') {
    QByteArray bytes = QByteArray::fromHex(hex);
    if (bytes.size() < length)
        bytes.append(QByteArray(length - bytes.size(), fill));
    return bytes;
}

/// One listener on a device that has identified itself (or not, per test).
class BleListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Ensures the log capture singleton exists before the listener is constructed.
        testsupport::LogCapture::instance();
        // Cleared before construction, so the only recorded write afterwards is the identify
        // command the constructor sends, as the command test asserts.
        clearPluginRecord();
        own = bleDevice(QStringLiteral("Mouse"), QStringLiteral("AA:BB:CC:DD:EE:FF"));
        context = new DeviceContext;
        context->device = new DeviceHardwareInfo(own);
        context->device->key = QStringLiteral("bluetooth-Mouse-AABBCCDDEEFF");
        // The listener and the context point at each other; the context is what TearDown deletes.
        listener = new WinRtBleListener(context);
        context->listener = listener;
        // Every forwarded frame and every status signal is recorded so each case can compare them
        // against its expectations.
        QObject::connect(listener, &IDeviceListener::notifyRowdata,
                         [this](QByteArray frame) { frames.append(frame); });
        QObject::connect(listener, &IDeviceListener::statusCodeChanged,
                         [this](DeviceContext* ctx, StatusCodeType) { statusFor.append(ctx); });
    }
    void TearDown() override {
        {
            // Contexts registered during a test are dropped under the registry lock before the
            // context is freed, so no registry entry outlives its object.
            QMutexLocker lock(&RunEnv::deviceLock());
            RunEnv::deviceContexts.clear();
        }
        delete context;
        // Runs pending deleteLater requests now, so objects scheduled for deletion during this
        // test are gone before the next one starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Restores the shared factory that UnidentifiedListenerDropsRepliesItCannotUse switches
        // off.
        MouseFactory::instance().accept = true;
    }

    // Attaches a recording logic, after which key reports and replies are routed into its
    // handleData record instead of the identification path.
    testsupport::LogicRecorder* identify() {
        auto* logic = newReportRecorder(context);
        context->logic = logic;
        return logic;
    }

    WinRtBleDevice own;
    DeviceContext* context = nullptr;
    WinRtBleListener* listener = nullptr;
    QList<QByteArray> frames;
    QList<DeviceContext*> statusFor;
};

// One row of the sort table: the notification, the frames expected on notifyRowdata, whether a
// status report is expected, and whether the data should reach the logic whole.
struct SortCase {
    const char* name;
    QByteArray data;
    QList<QByteArray> frames;
    bool status;
    bool toLogic;
};

TEST_F(BleListenerTest, NotificationsAreSortedInTableOrder) {
    // Data led by 0x9c is cut into 32-byte frames: 70 bytes give two frames at offsets 0 and 32
    // and the 6 trailing bytes are dropped, while 20 bytes give none.
    const QByteArray sbc = bytesOf("9c", 70);
    const QByteArray msbc = bytesOf("ad0000", 57);
    const QByteArray status = bytesOf("0aff", 20);
    const QByteArray big = bytesOf("01", 128);
    const QByteArray other = bytesOf("05", 20);
    // Zero-padded, so only the first six bytes differ between this key report and the empty report
    // in the table.
    const QByteArray key = bytesOf("0a0100000051", 12, '\0');
    const SortCase cases[] = {
        {"sbc of 70 bytes: two frames, tail dropped",
         sbc,
         {sbc.mid(0, 32), sbc.mid(32, 32)},
         false,
         false},
        {"sbc of 20 bytes: no whole frame", bytesOf("9c", 20), {}, false, false},
        {"msbc frame passes whole", msbc, {msbc}, false, false},
        {"20 bytes beginning 0a ff are a status report", status, {}, true, false},
        {"128 bytes pass whole", big, {big}, false, false},
        {"other 20 bytes pass whole", other, {other}, false, false},
        {"empty report is dropped", bytesOf("0a0000000000", 12, '\0'), {}, false, false},
        {"empty notification is ignored", QByteArray(), {}, false, false},
        {"key report reaches the logic whole", key, {}, false, true},
    };
    testsupport::LogicRecorder* logic = identify();
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.name);
        frames.clear();
        statusFor.clear();
        // Recorders and the stored report are reset per case, so a case only sees its own effects.
        logic->clear();
        context->device->statusReport.clear();
        // Each case goes straight into the handler from own, the listener's device, so the address
        // check always passes here.
        listener->onReceiveBleData(own, c.data);
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(statusFor.size(), c.status ? 1 : 0);
        if (c.status) {
            EXPECT_EQ(context->device->statusReport, c.data);
        }
        EXPECT_EQ(logic->data(QStringLiteral("handleData")),
                  c.toLogic ? QList<QByteArray>{c.data} : QList<QByteArray>{});
    }
}

TEST_F(BleListenerTest, KeyReportsSetTheFrameFlagFromByteOne) {
    identify();
    // Byte one is 0x01 here and 0x00 in the next report; the flag follows it each time, so it is
    // overwritten rather than latched.
    listener->onReceiveBleData(own, bytesOf("0a0100000051", 12, '\0'));
    EXPECT_TRUE(context->bleFrameFlag);
    listener->onReceiveBleData(own, bytesOf("0a0001000051", 12, '\0'));
    EXPECT_FALSE(context->bleFrameFlag);
}

TEST_F(BleListenerTest, AnotherDevicesNotificationsAreIgnored) {
    testsupport::LogicRecorder* logic = identify();
    const WinRtBleDevice other =
        bleDevice(QStringLiteral("Mouse"), QStringLiteral("11:22:33:44:55:66"));
    // Notifications from an address other than the listener's own device are dropped before any
    // sorting, even ones that would otherwise be a frame, a status report or a key report.
    listener->onReceiveBleData(other, bytesOf("ad0000", 57));
    listener->onReceiveBleData(other, bytesOf("0aff", 20));
    listener->onReceiveBleData(other, bytesOf("0a0100000051", 12, '\0'));
    EXPECT_TRUE(frames.isEmpty());
    EXPECT_TRUE(statusFor.isEmpty());
    EXPECT_TRUE(context->device->statusReport.isEmpty());
    EXPECT_TRUE(logic->data(QStringLiteral("handleData")).isEmpty());
}

TEST_F(BleListenerTest, CommandsGoToTheOwnDeviceWithTheArgumentsLowByte) {
    struct Command {
        const char* name;
        std::function<void()> call;
        const char* hex;
    };
    // Each command writes a fixed prefix followed by the argument's low byte: 300 is 0x012C, so
    // writeMode(300) sends 0x2c, and -1 sends 0xff.
    const Command commands[] = {
        {"refresh", [&] { listener->refresh(); }, "0a04a00000"},
        {"paste", [&] { listener->paste(); }, "0a04a10119"},
        {"enter", [&] { listener->enter(); }, "0a04a10028"},
        {"scale 2", [&] { listener->scale(2); }, "0a03c202"},
        {"edge 1", [&] { listener->edge(1); }, "0a03c401"},
        {"smooth 3", [&] { listener->smooth(3); }, "0a03c303"},
        {"left swing 4", [&] { listener->fingerLeftSwing(4); }, "0a03c004"},
        {"right swing 5", [&] { listener->fingerRightSwing(5); }, "0a03c105"},
        {"os report", [&] { listener->osReport(); }, "0a03c502"},
        {"mode 300", [&] { listener->writeMode(300); }, "0a03242c"},
        {"mode -1", [&] { listener->writeMode(-1); }, "0a0324ff"},
        {"status without a stored report", [&] { listener->requestStatus(); }, "0a032700"},
    };
    // The constructor already asked the device to identify itself.
    ASSERT_EQ(writes().size(), 1);
    // The identify request uses the same bytes as refresh.
    EXPECT_EQ(writes().first(), qMakePair(own.deviceId, QByteArray::fromHex("0a04a00000")));
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        // Reset before each call, so each command must produce exactly one write, addressed to the
        // listener's own device id.
        clearPluginRecord();
        c.call();
        EXPECT_EQ(writes(), (QList<QPair<QString, QByteArray>>{
                                qMakePair(own.deviceId, QByteArray::fromHex(c.hex))}));
    }
}

TEST_F(BleListenerTest, StatusRequestWithAStoredReportAnswersWithoutAWrite) {
    // A 9-byte notification starting 0a ff is also taken as a status report, so one is now stored.
    listener->onReceiveBleData(own, bytesOf("0aff", 9));
    ASSERT_EQ(statusFor.size(), 1);
    clearPluginRecord();
    listener->requestStatus();
    // requestStatus answers from the stored report by emitting statusCodeChanged again for the
    // same context, giving two signals and no write.
    EXPECT_EQ(statusFor, (QList<DeviceContext*>{context, context}));
    EXPECT_TRUE(writes().isEmpty());
}

TEST_F(BleListenerTest, IdentifyingReplyReachesTheLogicAndTheFirmwareCheckUnsigned) {
    testsupport::LogCapture::instance().clear();
    QByteArray reply = bytesOf("0a0a000000000000", 16, '\0');
    // Byte 8 carries the firmware version; 0x85 would read as -123 through a signed char, so the
    // expected 133 shows it is read unsigned.
    reply[8] = char(0x85);
    listener->onReceiveBleData(own, reply);

    ASSERT_NE(context->logic, nullptr);
    EXPECT_EQ(static_cast<testsupport::LogicRecorder*>(context->logic)
                  ->data(QStringLiteral("handleData")),
              QList<QByteArray>{reply});
    // Identifying registers the context in RunEnv under the device key.
    EXPECT_EQ(RunEnv::findContext(context->device->key), context);
    EXPECT_EQ(context->device->firmwareVersion, 133);
    const QStringList checks = testsupport::LogCapture::instance().matching("check firmware");
    ASSERT_EQ(checks.size(), 1);
    // The spaces around 133 keep a longer number such as 1330 from matching.
    EXPECT_TRUE(checks.first().contains(QLatin1String(" 133 "))) << checks.first().toStdString();
}

TEST_F(BleListenerTest, UnidentifiedListenerDropsRepliesItCannotUse) {
    testsupport::LogCapture& log = testsupport::LogCapture::instance();
    const QByteArray reply = bytesOf("0a0a00000000000085", 16, '\0');

    // With the factory refusing, no logic is created and the failure is logged once.
    MouseFactory::instance().accept = false;
    log.clear();
    listener->onReceiveBleData(own, reply);
    EXPECT_EQ(context->logic, nullptr);
    EXPECT_EQ(log.matching("Failed to match device!").size(), 1);

    // A second listener of a device that is registered already stays out of the way.
    MouseFactory::instance().accept = true;
    // A different context already under the same key makes this listener back off without creating
    // a logic or checking firmware.
    DeviceContext other;
    {
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.insert(context->device->key, &other);
    }
    log.clear();
    listener->onReceiveBleData(own, reply);
    EXPECT_EQ(context->logic, nullptr);
    EXPECT_EQ(log.matching("Device is created already!").size(), 1);
    EXPECT_TRUE(log.matching("check firmware").isEmpty());
}

// With the developer tool's Bluetooth dump open, a reply is described there and goes no further.
TEST_F(BleListenerTest, OpenDeveloperLogDescribesTheReplyWithTheRecord) {
    // The %2 in the name must reach the log literally; the expected text is built by
    // concatenation, so any placeholder substitution on the name would make the comparison fail.
    context->device->name = QStringLiteral("Mouse %2");
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("ble.log")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream stream(&file);
    // Setting both RunEnv log pointers turns on the developer dump; they are cleared before
    // flushing so nothing writes to the stream after the file is closed.
    RunEnv::logFile = &file;
    RunEnv::logStream = &stream;
    QByteArray reply = bytesOf("0a0a000000000000", 16, '\0');
    reply[8] = char(0x85);
    listener->onReceiveBleData(own, reply);
    RunEnv::logStream = nullptr;
    RunEnv::logFile = nullptr;
    stream.flush();
    file.close();

    // While the dump is open the reply is only described and no logic is attached.
    EXPECT_EQ(context->logic, nullptr);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(file.readAll());
    // The model number is computed with IDeviceListener::modelFromReply from the same reply bytes.
    const QString model = QString::number(IDeviceListener::modelFromReply(
        context->device, reinterpret_cast<const uchar*>(reply.constData()), reply.size()));
    EXPECT_EQ(text, QStringLiteral("\n (*)3-> 蓝牙设备响应： ") + context->device->toText() +
                        QStringLiteral(" model(型号) ") + model + QStringLiteral(" \n "));
}

} // namespace

// Registers the factory before any test runs.
static const bool factoryRegistered = (MouseFactory::instance(), true);
