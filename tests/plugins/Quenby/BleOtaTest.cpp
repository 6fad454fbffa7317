/*
 * Tests the firmware-update engine both on its own and through the BLE helper. The standalone
 * tests use a fake notify sink that records every packet and progress value and can acknowledge
 * erase and write packets at once. They also inject a clock whose pauses advance virtual time
 * instantly, so reply time limits pass without real waiting. These tests check the checksum
 * functions, the exact packet sequence for a 500-byte image, progress steps, and the handling of
 * timeouts and stray or malformed replies. The fixture tests run the same engine through the
 * helper's firmware characteristics on a scanned fake device, using image files written to a
 * temporary directory.
 */
#include "BleRecorder.h"
#include "BleUuids.h"
#include "BlueToothHelper.h"
#include "IOtaNotify.h"
#include "OtaImp.h"
#include "fake/FakeScript.h"

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace fakeble;

namespace {

/// The device's answer to the base-address request: 00 01, two bytes, then the address.
QByteArray baseReply(quint32 address) {
    // Four head bytes, then the address least significant byte first. For example,
    // baseReply(0x12000) gives the 8 bytes 00 01 00 00 00 20 01 00.
    QByteArray reply = QByteArray::fromHex("00010000");
    for (int i = 0; i < 4; ++i)
        reply.append(char((address >> (8 * i)) & 0xFF));
    return reply;
}

// Each byte is i*7+3 truncated to a byte, so neighbouring bytes always differ and a misplaced
// piece changes the checked packet bytes.
QByteArray imageOf(int size) {
    QByteArray image(size, '\0');
    for (int i = 0; i < size; ++i)
        image[i] = char(i * 7 + 3);
    return image;
}

const unsigned char* bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

/// Records what the engine sends and, when asked, acknowledges each erase and write packet
/// at once with the base-address reply's bytes (any reply acknowledges while running).
class FakeOtaNotify : public IOtaNotify {
public:
    struct Packet {
        QByteArray bytes;
        bool raw;
    };

    void sendData(const QByteArray& packet) override { record({packet, false}); }
    // The raw overload carries every packet after the base-address request. Acknowledging inside
    // the call makes the engine's process run from within its own send. Reboot packets get no
    // acknowledgement.
    void sendData(const unsigned char* data, int length) override {
        record({QByteArray(reinterpret_cast<const char*>(data), length), true});
        if (ota && autoAck && data[0] != OtaImp::Reboot) {
            const QByteArray ack = baseReply(0x12000);
            ota->process(bytes(ack), ack.size(), this);
        }
    }
    void notifyProgress(int percent) override {
        // One mutex guards packets and progress, because the engine's workers may call in while
        // the test reads them.
        std::lock_guard<std::mutex> lock(mutex);
        progress.push_back(percent);
    }
    void clearChars() override {}

    std::vector<Packet> sent() const {
        std::lock_guard<std::mutex> lock(mutex);
        // Returns a copy so the caller can inspect it without holding the lock.
        return packets;
    }
    std::vector<int> reported() const {
        std::lock_guard<std::mutex> lock(mutex);
        return progress;
    }

    OtaImp* ota = nullptr;
    bool autoAck = false;

private:
    void record(Packet packet) {
        std::lock_guard<std::mutex> lock(mutex);
        packets.push_back(std::move(packet));
    }

    mutable std::mutex mutex;
    std::vector<Packet> packets;
    std::vector<int> progress;
};

/// An engine on a virtual clock: each poll pause moves time on by its length at once.
struct OtaRun {
    // Reading the clock returns now. Each pause adds its length to now and then calls onPause with
    // the new time, letting a test inject a reply at a chosen virtual moment.
    explicit OtaRun(bool autoAck) {
        notify.ota = ota.get();
        notify.autoAck = autoAck;
        ota->setClock([this] { return now.load(); },
                      [this](int ms) {
                          now += ms;
                          if (onPause)
                              onPause(now.load());
                      });
    }
    void start(const QByteArray& image) {
        // The engine takes the image and its length first; start then sends the base-address
        // request.
        ota->init(image, image.size());
        ota->start(&notify);
    }
    void reply(const QByteArray& data) { ota->process(bytes(data), data.size(), &notify); }
    bool waitState(int state) {
        return testsupport::waitUntil([&] { return ota->state() == state; });
    }
    /// Joins the engine's reply workers: nothing can be sent after this.
    void finish() { ota.reset(); }

    // Declared before ota, so on destruction ota is reset first and the engine never outlives the
    // sink it sends to.
    FakeOtaNotify notify;
    std::unique_ptr<OtaImp> ota = std::make_unique<OtaImp>();
    // Virtual milliseconds, atomic because the clock callbacks and the test thread both use it.
    std::atomic<qint64> now{0};
    std::function<void(qint64)> onPause;
};

// Layout: 5, piece length plus 6, 0, the address least significant byte first, piece length, 0,
// the piece, then zero padding to WritePacketSize. A 30-byte piece gives byte 1 = 36, and its
// image bytes end at offset 39.
QByteArray writePacket(quint32 address, const QByteArray& piece) {
    QByteArray packet(OtaImp::WritePacketSize, '\0');
    packet[0] = 5;
    packet[1] = char(piece.size() + 6);
    packet[2] = 0;
    for (int i = 0; i < 4; ++i)
        packet[3 + i] = char((address >> (8 * i)) & 0xFF);
    packet[7] = char(piece.size());
    packet[8] = 0;
    packet.replace(9, piece.size(), piece);
    return packet;
}

TEST(BleOtaCrc, KnownTextsGiveTheirCheckValues) {
    const struct {
        const char* text;
        quint32 crc;
    } cases[] = {{"123456789", 0x6A8517BDu}, {"abc", 0x137D989Bu}, {"", 0u}};
    for (const auto& c : cases) {
        const QByteArray text(c.text);
        EXPECT_EQ(OtaImp::crcUpdate(0, bytes(text), text.size()), c.crc) << c.text;
    }
}

TEST(BleOtaCrc, ImageCheckCoversOffset256ToTheEndAndNothingElse) {
    // Images of 256 bytes or fewer have nothing past offset 256, so their check is 0. Longer ones
    // must equal a plain CRC from offset 256, so a 500-byte image checks 244 bytes.
    for (int size : {1, 100, 256})
        EXPECT_EQ(OtaImp::imageCrc(bytes(imageOf(size)), size), 0u) << size;
    for (int size : {257, 500, 512, 513, 4935}) {
        const QByteArray image = imageOf(size);
        EXPECT_EQ(OtaImp::imageCrc(bytes(image), size),
                  OtaImp::crcUpdate(0, bytes(image) + 256, size - 256))
            << size;
    }
}

TEST(BleOta, FiveHundredByteImageSendsTheExactPackets) {
    OtaRun run(true);
    const QByteArray image = imageOf(500);
    run.start(image);
    ASSERT_EQ(run.ota->state(), OtaImp::BaseAddressRequested);
    // With auto-acknowledge on, this single reply drives the whole run to Idle.
    run.reply(baseReply(0x00012000));
    ASSERT_TRUE(run.waitState(OtaImp::Idle));
    // Joining the workers first makes the sent list final.
    run.finish();

    // The reboot packet is this head followed by the image check, least significant byte first,
    // over the 244 bytes after offset 256.
    QByteArray reboot = QByteArray::fromHex("090800f4010000");
    const quint32 crc = OtaImp::crcUpdate(0, bytes(image) + 256, 244);
    for (int i = 0; i < 4; ++i)
        reboot.append(char((crc >> (8 * i)) & 0xFF));
    // Write addresses step by the piece length from the base: 0x12000, plus 235 gives 0x120EB,
    // plus 235 gives 0x121D6, and 235 + 235 + 30 = 500.
    const std::vector<QByteArray> expected{
        QByteArray::fromHex("010000000000000000"),   QByteArray::fromHex("03040000200100"),
        writePacket(0x00012000, image.mid(0, 235)),  writePacket(0x000120EB, image.mid(235, 235)),
        writePacket(0x000121D6, image.mid(470, 30)), reboot,
    };
    const auto sent = run.notify.sent();
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].bytes.toHex(), expected[i].toHex()) << "packet " << i;
        // Only the base-address request uses the QByteArray overload; every later packet goes
        // through the raw one.
        EXPECT_EQ(sent[i].raw, i != 0) << "packet " << i;
    }
    // The short piece: 30 + 6 in the head, 30 image bytes, 205 zero bytes of padding.
    EXPECT_EQ(sent[4].bytes.size(), 244);
    EXPECT_EQ(sent[4].bytes.mid(39), QByteArray(205, '\0'));
}

TEST(BleOta, ProgressRunsByStepsAndEndsAtHundred) {
    const struct {
        int size;
        std::vector<int> progress;
    } cases[] = {
        {500, {20, 40, 60, 100}},
        {4935, {4,  8,  12, 16, 20, 25, 29, 33, 37, 41, 45, 50,
                54, 58, 62, 66, 70, 75, 79, 83, 87, 91, 95, 100}},
    };
    // Each size expects exact progress values ending at 100, with the reboot as the last packet.
    for (const auto& c : cases) {
        OtaRun run(true);
        run.start(imageOf(c.size));
        run.reply(baseReply(0));
        ASSERT_TRUE(run.waitState(OtaImp::Idle)) << c.size;
        run.finish();
        EXPECT_EQ(run.notify.reported(), c.progress) << c.size;
        EXPECT_EQ(run.notify.sent().back().bytes.at(0), char(OtaImp::Reboot));
    }
}

TEST(BleOta, MissingReplyStopsTheUpdateAndLaterRepliesAreIgnored) {
    // Without auto-acknowledge the first erase packet is never answered.
    OtaRun run(false);
    run.start(imageOf(500));
    run.reply(baseReply(0x1000));
    ASSERT_TRUE(run.waitState(OtaImp::TimedOut));
    // Virtual time shows the engine waited at least the reply limit before giving up.
    EXPECT_GE(run.now.load(), OtaImp::ReplyTimeoutMs);
    run.reply(QByteArray::fromHex("00"));
    run.reply(baseReply(0x1000));
    run.finish();
    const auto sent = run.notify.sent();
    ASSERT_EQ(sent.size(), 2u); // base-address request, first page_erase
    EXPECT_EQ(sent[1].bytes.at(0), char(OtaImp::PageErase));
    // Only the 20 reported before the timeout appears; the replies after it add nothing.
    EXPECT_EQ(run.notify.reported(), std::vector<int>{20});
}

TEST(BleOta, UnansweredBaseAddressRequestTimesOutAndALateReplyStartsNothing) {
    OtaRun run(true);
    // Shortens the wait for the base-address reply; nothing answers it here.
    run.ota->setBaseAddressTimeout(100);
    run.start(imageOf(500));
    ASSERT_TRUE(run.waitState(OtaImp::TimedOut));
    run.reply(baseReply(0x1000));
    run.finish();
    EXPECT_EQ(run.notify.sent().size(), 1u) << "the base-address request only";
    EXPECT_TRUE(run.notify.reported().empty());
}

TEST(BleOta, BaseAddressReplyInTimeKeepsTheUpdateGoing) {
    OtaRun run(true);
    run.ota->setBaseAddressTimeout(100);
    run.start(imageOf(500));
    run.reply(baseReply(0));
    ASSERT_TRUE(run.waitState(OtaImp::Idle));
    // Waits past the 100 ms limit to show that the first request's limit does not mark the
    // finished run as failed.
    QThread::msleep(200);
    EXPECT_EQ(run.ota->state(), OtaImp::Idle) << "the finished update is not marked as failed";
    // A restarted request gets its own time limit; the first one's watcher does not count.
    run.start(imageOf(500));
    EXPECT_EQ(run.ota->state(), OtaImp::BaseAddressRequested);
    // This time nothing answers, so the new request runs into its own limit.
    ASSERT_TRUE(run.waitState(OtaImp::TimedOut));
    run.finish();
}

TEST(BleOta, ReplyDuringTheLastPauseStillTimesOut) {
    OtaRun run(false);
    // A reply injected in the pause that brings virtual time to the limit must not rescue the run,
    // so only the request and the erase get sent.
    run.onPause = [&run](qint64 now) {
        if (now >= OtaImp::ReplyTimeoutMs)
            run.reply(QByteArray::fromHex("01"));
    };
    run.start(imageOf(500));
    run.reply(baseReply(0));
    ASSERT_TRUE(run.waitState(OtaImp::TimedOut));
    run.finish();
    EXPECT_EQ(run.notify.sent().size(), 2u);
}

TEST(BleOta, RepeatedBaseAddressReplyAndRepliesWhenIdleStartNothing) {
    OtaRun run(true);
    run.start(imageOf(500));
    run.reply(baseReply(0));
    // The duplicate reply must not start a second erase, and the reply after Idle must start
    // nothing.
    run.reply(baseReply(0));
    ASSERT_TRUE(run.waitState(OtaImp::Idle));
    run.reply(baseReply(0));
    run.finish();
    EXPECT_EQ(run.notify.sent().size(), 6u) << "one request, one erase, three writes, one reboot";
}

TEST(BleOta, ShortReplyOrOtherHeadDoesNotStartTheErase) {
    for (const QByteArray& reply :
         {QByteArray::fromHex("00010000001000"), QByteArray::fromHex("0002000000100000")}) {
        OtaRun run(true);
        run.start(imageOf(500));
        run.reply(reply);
        run.finish();
        EXPECT_EQ(run.notify.sent().size(), 1u) << reply.toHex().toStdString();
    }
}

/// A plug-in object that has scanned a device offering the firmware-update service; the
/// write characteristic acknowledges every erase and write packet through the notify one.
class BleOtaHelper : public ::testing::Test {
protected:
    // Scanning gives the helper a record with the firmware characteristics. The temporary
    // directory must be usable before any image file is written.
    void SetUp() override {
        recorder.attach(&helper);
        otaWrite = characteristic(BleUuids::otaWrite(), BleGattCharacteristic::Write);
        otaNotify = characteristic(BleUuids::otaNotify(), 0x10);
        platform->addDevice(device("11:22:33:44:55:66", "Pointer", true,
                                   {service(BleUuids::otaService(), {otaWrite, otaNotify})}));
        helper.setFilters([](const WinRtBleDevice&) { return true; },
                          [](const WinRtBleDevice&, const QString&) { return true; });
        helper.scanBleDevices();
        ASSERT_TRUE(recorder.waitFinishes(1));
        ASSERT_TRUE(dir.isValid());
    }

    // Names the file after its size, so repeated calls with one size rewrite the same file.
    QString imageFile(int size) {
        const QString path = dir.filePath(QString::number(size) + ".bin");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(imageOf(size));
        return path;
    }

    void acknowledgePackets() {
        // Acknowledges from inside the write itself. Only erase and write packets are answered;
        // the base-address request and the reboot are not.
        otaWrite->setBeforeWrite([this](const QByteArray& packet) {
            if (packet.at(0) == OtaImp::PageErase || packet.at(0) == OtaImp::WriteData)
                otaNotify->notify(QByteArray::fromHex("01"));
        });
    }

    std::shared_ptr<FakeBlePlatform> platform = std::make_shared<FakeBlePlatform>();
    BleRecorder recorder;
    BlueToothHelper helper{platform};
    std::shared_ptr<FakeGattCharacteristic> otaWrite, otaNotify;
    QTemporaryDir dir;
};

TEST_F(BleOtaHelper, WholeUpdateRunsThroughTheFirmwareCharacteristics) {
    acknowledgePackets();
    helper.upgradeFirmware(imageFile(500), 500);
    // The base-address request is written before upgradeFirmware returns, while the rest waits for
    // the device's reply.
    ASSERT_EQ(otaWrite->writes().size(), 1);
    EXPECT_EQ(otaWrite->writes().front().toHex(), "010000000000000000");
    const QString uuid = BleUuids::otaWrite();
    // The request's lines are logged at level 2; later packets are logged at level 3, as checked
    // at the end.
    EXPECT_TRUE(recorder.hasLog(2, "sendData - attempt write 010000000000000000"));
    EXPECT_TRUE(recorder.hasLog(2, uuid + " - attempt write 010000000000000000"));
    EXPECT_TRUE(recorder.hasLog(2, uuid + " - write data success"));

    // The reply arrives on the notify characteristic and lets the erase and writes go ahead.
    otaNotify->notify(baseReply(0x2000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return otaWrite->unwaitedWrites() == 1; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return helper.otaImp().state() == OtaImp::Idle; }));
    // Same progress as the standalone 500-byte run, delivered through the recorder.
    EXPECT_EQ(recorder.progress(), (std::vector<int>{20, 40, 60, 100}));
    const auto writes = otaWrite->writes();
    ASSERT_EQ(writes.size(), 6);
    EXPECT_EQ(writes.back().at(0), char(OtaImp::Reboot));
    EXPECT_TRUE(recorder.hasLog(3, uuid + " - attempt write" + writes[1].toHex()));
}

TEST_F(BleOtaHelper, SecondUpdateWhileOneRunsIsRefused) {
    helper.upgradeFirmware(imageFile(500), 500);
    // The second call comes while the first still awaits its base-address reply, so it must send
    // nothing.
    helper.upgradeFirmware(imageFile(600), 600);
    EXPECT_EQ(otaWrite->writes().size(), 1);
    EXPECT_EQ(helper.otaImp().state(), OtaImp::BaseAddressRequested);
}

TEST_F(BleOtaHelper, DeviceThatNeverAnswersDoesNotLockTheUpdateOut) {
    // A short base-address limit lets the first update time out quickly.
    helper.otaImp().setBaseAddressTimeout(150);
    helper.upgradeFirmware(imageFile(500), 500);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return helper.otaImp().state() == OtaImp::TimedOut; }));
    EXPECT_TRUE(recorder.progress().empty());

    acknowledgePackets();
    // After the timeout a new update is accepted and sends its own request; its reply then runs it
    // to Idle.
    helper.upgradeFirmware(imageFile(500), 500);
    ASSERT_EQ(otaWrite->writes().size(), 2) << "the second update sends its request";
    otaNotify->notify(baseReply(0x2000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return helper.otaImp().state() == OtaImp::Idle; }));
    EXPECT_EQ(recorder.progress(), (std::vector<int>{20, 40, 60, 100}));
}

TEST_F(BleOtaHelper, UnusableImageSendsNoPacket) {
    const QString shortFile = imageFile(100);
    const struct {
        QString path;
        int size;
    } cases[] = {{shortFile, 500}, {shortFile, 0}, {shortFile, -5}, {dir.filePath("none"), 10}};
    for (const auto& c : cases) {
        helper.upgradeFirmware(c.path, c.size);
        EXPECT_TRUE(otaWrite->writes().isEmpty()) << c.path.toStdString() << " " << c.size;
        EXPECT_EQ(helper.otaImp().state(), OtaImp::Idle);
    }
}

} // namespace
