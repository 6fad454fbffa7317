/*
 * Tests OtaSession, the firmware-update state machine, in several ways: its CRC and checksum, the
 * layout of its packets, complete updates for a range of image sizes, resends after a wrong reply
 * type, giving up on silence, and its progress figures. Sessions are driven only through tick(now)
 * on a simulated millisecond clock, build() of the current command and reply() with a 64-byte
 * answer. Most tests answer through OtaDeviceModel by way of SessionRun, so neither a thread nor a
 * HID device takes part.
 */
#include "OtaSessionDriver.h"

#include "logic/common/OtaPacket.h"
#include "logic/common/OtaSession.h"

#include <gtest/gtest.h>

#include <cstddef>

using namespace otatest;

namespace {

// CRC from seed 0 over the string's bytes, without the terminator.
uint32_t crcOf(const char* text) {
    return OtaSession::crcUpdate(0, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

} // namespace

TEST(OtaCrc, PerByteStepMatchesTheDevice) {
    // The signed division makes these differ from both the standard CRC-32 and a shifted
    // variant of the same loop.
    EXPECT_EQ(crcOf("123456789"), 0x6A8517BDu);
    EXPECT_EQ(crcOf("abc"), 0x137D989Bu);
    // With seed 0 and no bytes, the CRC stays 0.
    EXPECT_EQ(crcOf(""), 0u);
}

// The checksum skips the first 256 bytes. A 256-byte image therefore sums to 0, and a 1000-byte
// image sums only bytes 256..999, which is 744 bytes.
TEST(OtaCrc, ChecksumCoversBytesFrom256On) {
    QByteArray image = patternImage(256);
    EXPECT_EQ(OtaSession::checksum(image, 256), 0u);

    image = patternImage(1000);
    const uint32_t reference = OtaSession::checksum(image, 1000);
    EXPECT_EQ(reference, OtaSession::crcUpdate(
                             0, reinterpret_cast<const uint8_t*>(image.constData()) + 256, 744));
    QByteArray head = image;
    head[255] = char(head[255] ^ 0xFF);
    head[0] = char(head[0] ^ 0xFF);
    // Bytes 0 and 255 lie in the skipped head, so changing them leaves the checksum unchanged.
    EXPECT_EQ(OtaSession::checksum(head, 1000), reference);
    QByteArray body = image;
    body[256] = char(body[256] ^ 0x01);
    EXPECT_NE(OtaSession::checksum(body, 1000), reference);
    // A length past the image never reads beyond it.
    EXPECT_EQ(OtaSession::checksum(image, 5000), reference);
}

// The packet is 64 bytes: 9 header bytes leave 55 for data. `len` and `crc` share offset 7; the
// device model reads a length there for data commands and a CRC there for the reset.
TEST(UsbOtaPacket, FieldsSitWhereTheDeviceReadsThem) {
    EXPECT_EQ(sizeof(OtaPacket), 64u);
    EXPECT_EQ(offsetof(OtaPacket, flag), 2u);
    EXPECT_EQ(offsetof(OtaPacket, addr), 3u);
    EXPECT_EQ(offsetof(OtaPacket, len), 7u);
    EXPECT_EQ(offsetof(OtaPacket, crc), 7u);
    EXPECT_EQ(offsetof(OtaPacket, data), 9u);
}

// Expected wire counts for one image size. For example, 4096 bytes = 74 full 55-byte chunks plus
// 26 bytes, which gives 75 chunks, and 4097 needs two 4096-byte erases.
struct UpdateCase {
    int size;
    int erases;
    int chunks;
    int lastChunkBytes; // bytes sent in the last data command
};

class UsbOtaSessionUpdate : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(UsbOtaSessionUpdate, WritesTheWholeImageAndResetsWithLengthAndChecksum) {
    const UpdateCase c = GetParam();
    const QByteArray image = patternImage(c.size);
    OtaSession session;
    OtaDeviceModel device;
    SessionRun run;
    run.run(session, device, image);

    ASSERT_EQ(run.end, OtaSession::Tick::Reset);
    EXPECT_EQ(session.stepByte(), OtaSession::StatusSuccess);
    EXPECT_EQ(session.baseAddress(), OtaDeviceModel::Base);
    EXPECT_EQ(session.version(), OtaDeviceModel::Version);

    ASSERT_EQ(int(device.erased.size()), c.erases);
    for (int n = 0; n < c.erases; ++n)
        EXPECT_EQ(device.erased[size_t(n)], OtaDeviceModel::Base + uint32_t(n) * 4096);

    ASSERT_EQ(int(device.writeAddrs.size()), c.chunks);
    EXPECT_EQ(device.flash, image);
    EXPECT_TRUE(device.reset);
    EXPECT_EQ(device.resetLength, uint32_t(c.size));
    EXPECT_EQ(device.resetCrc, OtaSession::checksum(image, uint32_t(c.size)));

    // Order on the wire: base address, version, erases, data, reset.
    ASSERT_EQ(device.reports.size(), size_t(2 + c.erases + c.chunks + 1));
    // Bytes 1..3 of the report hold the command in little-endian order followed by the flag byte,
    // so 0x0001 reads 01 00 00.
    EXPECT_EQ(device.reports.front().mid(1, 3), QByteArray("\x01\x00\x00", 3));
    EXPECT_EQ(device.reports[1].mid(1, 3), QByteArray("\x02\x06\x00", 3));
    // The last data report sits just before the reset report.
    const QByteArray& last = device.reports[device.reports.size() - 2];
    const int sent = 9 + c.lastChunkBytes;
    // Bytes 8-9 of the report are packet offset 7 shifted by the report-id byte.
    EXPECT_EQ(last.mid(8, 2), QByteArray("\x37\x00", 2)) << "len reads 55 in a short chunk";
    EXPECT_EQ(last.mid(1 + sent), QByteArray(64 - sent, '\0')) << "nothing behind the chunk";
    const QByteArray& resetReport = device.reports.back();
    // The reset packet ends at offset 11: cmd (2), flag (1), length (4) and CRC (4) from report
    // byte 1. Everything from 12 on must be zero.
    EXPECT_EQ(resetReport.mid(12), QByteArray(53, '\0'));

    ASSERT_FALSE(run.progress.empty());
    for (size_t i = 1; i < run.progress.size(); ++i)
        EXPECT_LE(run.progress[i - 1], run.progress[i]);
    // Data progress stays at 99 or below, so it never reports completion.
    EXPECT_LE(run.progress.back(), 99);
    // The first chunk reports 1·5500/size, which rounds down to 0 only above 5500 bytes.
    if (c.size > 5500) {
        EXPECT_EQ(run.progress.front(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, UsbOtaSessionUpdate,
                         ::testing::Values(UpdateCase{4096, 1, 75, 26}, UpdateCase{4097, 2, 75, 27},
                                           UpdateCase{55 * 120, 2, 120, 55},
                                           UpdateCase{55 * 120 + 1, 2, 121, 1},
                                           UpdateCase{55 * 120 + 54, 2, 121, 54},
                                           UpdateCase{983040, 240, 17874, 30}));

// For a 4097-byte image, commands 0 and 1 are the queries, 2 and 3 the erases, and 4 onward the
// data. A wrong type makes report n+1 repeat report n. A repeated erase is recorded twice, which
// is why there are 3 erases when wrongAt is 2 or 3.
TEST(UsbOtaSession, WrongReplyTypeResendsTheSamePacket) {
    // Command 3 is the second erase, 5 the second data chunk with one erase before.
    for (int wrongAt : {0, 1, 2, 3, 5}) {
        SCOPED_TRACE(wrongAt);
        const QByteArray image = patternImage(4097);
        OtaSession session;
        OtaDeviceModel device;
        device.wrongTypeAt = wrongAt;
        SessionRun run;
        run.run(session, device, image);
        ASSERT_EQ(run.end, OtaSession::Tick::Reset);
        EXPECT_EQ(device.reports[size_t(wrongAt)], device.reports[size_t(wrongAt) + 1]);
        EXPECT_EQ(device.flash, image);
        EXPECT_EQ(device.erased.size(), size_t(wrongAt == 2 || wrongAt == 3 ? 3 : 2));
    }
}

// A reply before any send is dropped and leaves step at 1. After the first send, a 4-byte reply is
// too short, the correct one advances step to 3, and a repeat of it is dropped. Once the session
// is stopped, ticks produce nothing and every reply is dropped.
TEST(UsbOtaSession, ReplyWithNothingPendingIsIgnored) {
    OtaSession session;
    session.start(patternImage(1000), 0);
    QByteArray answer(64, '\0');
    answer[1] = cmd_get_baseaddr;
    const auto* bytes = reinterpret_cast<const uint8_t*>(answer.constData());

    EXPECT_EQ(session.reply(bytes, 64), OtaSession::Reply::Ignored);
    EXPECT_EQ(session.step(), 1);

    ASSERT_EQ(session.tick(0), OtaSession::Tick::Send);
    EXPECT_EQ(session.reply(bytes, 4), OtaSession::Reply::Ignored) << "too short";
    EXPECT_EQ(session.reply(bytes, 64), OtaSession::Reply::BaseAddress);
    EXPECT_EQ(session.step(), 3);
    EXPECT_EQ(session.reply(bytes, 64), OtaSession::Reply::Ignored) << "a duplicate";
    EXPECT_EQ(session.step(), 3);

    session.stop(OtaSession::StatusFailed);
    EXPECT_EQ(session.tick(1), OtaSession::Tick::None);
    EXPECT_EQ(session.reply(bytes, 64), OtaSession::Reply::Ignored);
}

// Silence from 0 hits the base-address query; silence from 4 hits the first data chunk of a
// 4097-byte image. In both cases the device gets the silent report once plus MaxResends identical
// copies.
TEST(UsbOtaSession, SilenceGivesUpAfterThreeTimedOutResends) {
    struct Case {
        int silentFrom;
        const char* what;
    };
    for (const Case& c : {Case{0, "base address"}, Case{4, "data"}}) {
        SCOPED_TRACE(c.what);
        OtaSession session;
        OtaDeviceModel device;
        device.silentFrom = c.silentFrom;
        SessionRun run;
        run.run(session, device, patternImage(4097));
        ASSERT_EQ(run.end, OtaSession::Tick::Fail);
        EXPECT_EQ(session.stepByte(), OtaSession::StatusFailed);
        ASSERT_EQ(device.reports.size(), size_t(c.silentFrom + 1 + OtaSession::MaxResends));
        for (size_t i = size_t(c.silentFrom) + 1; i < device.reports.size(); ++i)
            EXPECT_EQ(device.reports[i], device.reports[size_t(c.silentFrom)]);
        // Each of the MaxResends + 1 sends must wait out a full ReplyTimeoutMs before the session
        // fails.
        EXPECT_GE(run.endMs, (OtaSession::MaxResends + 1) * OtaSession::ReplyTimeoutMs);
        EXPECT_FALSE(device.reset);
    }
}

// Reply type 7 matches no command, so each send is answered wrongly. The 1000 ms bound ends the
// loop even if Fail never comes; in that case the tick check below fails.
TEST(UsbOtaSession, EndlessWrongRepliesEndTheUpdate) {
    OtaSession session;
    session.start(patternImage(1000), 0);
    QByteArray answer(64, '\0');
    answer[1] = 7;
    int sends = 0;
    OtaSession::Tick tick;
    for (qint64 now = 0; (tick = session.tick(now)) != OtaSession::Tick::Fail && now < 1000;
         ++now) {
        if (tick == OtaSession::Tick::Send) {
            ++sends;
            session.reply(reinterpret_cast<const uint8_t*>(answer.constData()), 64);
        }
    }
    EXPECT_EQ(tick, OtaSession::Tick::Fail);
    EXPECT_EQ(sends, 1 + OtaSession::MaxResends);
}

// Integer progress is (index+1)·5500/size. For example, 110 bytes at index 0 gives 50, and at
// index 1 gives 100, which is capped to 99. 6000 bytes at index 0 gives 0.
TEST(UsbOtaSession, ProgressCountsTheChunkJustSent) {
    struct Case {
        int size;
        int index; // acknowledged chunks before the send
        int integer;
        int floating;
    };
    // 55·i·100/len against (i+1)·5500/len: equal except for the floating cap and rounding.
    for (const Case& c : {Case{5500, 0, 1, 1}, Case{5500, 99, 99, 99}, Case{6000, 0, 0, 0},
                          Case{110, 0, 50, 50}, Case{110, 1, 99, 99}}) {
        SCOPED_TRACE(c.size * 1000 + c.index);
        OtaSession session;
        OtaDeviceModel device;
        session.start(patternImage(c.size), 0);
        // Walk to the data phase, then acknowledge `index` chunks.
        qint64 now = 0;
        int acked = 0;
        while (true) {
            // Bounds the walk so a session that never reaches the requested chunk fails instead of
            // hanging.
            ASSERT_LT(now, 100000);
            const OtaSession::Tick tick = session.tick(now++);
            if (tick != OtaSession::Tick::Send)
                continue;
            const int count = session.build(session.command());
            // Stops after building the chunk but before answering it, so progress counts that
            // chunk as sent but not yet acknowledged.
            if (session.command() == cmd_write_data && acked == c.index)
                break;
            const QByteArray answer = device.handle(outputReport(session.packetBytes(), count));
            session.reply(reinterpret_cast<const uint8_t*>(answer.constData()), 64);
            // Only data commands count as acknowledged chunks; queries and erases do not.
            acked += session.command() == cmd_write_data;
        }
        EXPECT_EQ(session.dataProgress(), c.integer);
        EXPECT_EQ(session.dataProgressFloat(), c.floating);
    }
}
