/*
 * Encodes tones with libsbc in plain SBC and mSBC, feeds the frames one message at a time to
 * RowDataRecordDevice through onSbcData, and compares the PCM blocks its callback receives with
 * what a separate libsbc decoder makes of the same frames. A block is four frames of decoded PCM:
 * 4 × 256 = 1024 bytes for SBC and 4 × 240 = 960 for mSBC. Other tests cover messages holding no
 * frame, frames with a broken header, decoder state kept per device, pending frames kept per
 * format, and the header-based frame-length parser checked against libsbc.
 */
#include "WorkflowFakes.h"

#include "logic/businessLogic/workflow/device/RowDataRecordDevice.h"
#include "logic/businessLogic/workflow/device/SbcDecoder.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <sbc/sbc.h>

#include <cmath>

using workflowtest::ChunkCollector;

namespace {

/// A libsbc encoder of one configuration.
class Encoder {
public:
    /// The device format: 16 kHz, 16 blocks, 8 subbands, mono, bitpool 12 (32-byte frames).
    Encoder(int blocks = SBC_BLK_16, int subbands = SBC_SB_8, int mode = SBC_MODE_MONO,
            int bitpool = 12) {
        // sbc_init sets defaults that the next lines override field by field.
        sbc_init(&sbc, 0);
        sbc.frequency = SBC_FREQ_16000;
        sbc.blocks = static_cast<uint8_t>(blocks);
        sbc.subbands = static_cast<uint8_t>(subbands);
        sbc.mode = static_cast<uint8_t>(mode);
        sbc.bitpool = static_cast<uint8_t>(bitpool);
        sbc.allocation = SBC_AM_LOUDNESS;
        // Little-endian PCM matches the qToLittleEndian samples fed to the encoder.
        sbc.endian = SBC_LE;
    }
    static Encoder msbc() {
        Encoder e;
        // The default state is finished before mSBC init reuses the struct, so the first init is
        // released.
        sbc_finish(&e.sbc);
        sbc_init_msbc(&e.sbc, 0);
        e.sbc.endian = SBC_LE;
        return e;
    }
    // The state is copied, and the source is marked moved so that only one of the two objects
    // calls sbc_finish.
    Encoder(Encoder&& other) noexcept : sbc(other.sbc) { other.moved = true; }
    ~Encoder() {
        if (!moved)
            sbc_finish(&sbc);
    }

    // 256 bytes for the default configuration (16 blocks × 8 subbands × 2 bytes) and 240 for mSBC.
    size_t pcmBytesPerFrame() { return sbc_get_codesize(&sbc); }

    /// Frames of a tone at `hz`, continuing the phase of earlier calls.
    QList<QByteArray> frames(int count, double hz) {
        QList<QByteArray> out;
        for (int f = 0; f < count; ++f) {
            QByteArray pcm(static_cast<int>(pcmBytesPerFrame()), '\0');
            for (int i = 0; i + 1 < pcm.size(); i += 2) {
                const double v = 12000.0 * std::sin(2 * M_PI * hz * sample++ / 16000.0);
                qToLittleEndian<qint16>(static_cast<qint16>(v), pcm.data() + i);
            }
            // 512 bytes gives the encoder room for any frame made here, and the resize keeps only
            // what it wrote.
            QByteArray frame(512, '\0');
            ssize_t written = 0;
            sbc_encode(&sbc, pcm.constData(), pcm.size(), frame.data(), frame.size(), &written);
            frame.resize(static_cast<int>(written));
            out << frame;
        }
        return out;
    }

    sbc_t sbc{};
    long sample = 0;
    bool moved = false;
};

/// What libsbc itself makes of the frames, through a decoder of their own.
QByteArray libsbcDecode(const QList<QByteArray>& frames, bool msbc) {
    // A fresh decoder per call, so the reference decode depends on nothing the device under test
    // did.
    sbc_t sbc{};
    msbc ? sbc_init_msbc(&sbc, 0) : sbc_init(&sbc, 0);
    sbc.endian = SBC_LE;
    QByteArray pcm;
    for (const QByteArray& frame : frames) {
        QByteArray out(512, '\0');
        size_t written = 0;
        sbc_decode(&sbc, frame.constData(), frame.size(), out.data(), out.size(), &written);
        pcm += out.left(static_cast<int>(written));
    }
    sbc_finish(&sbc);
    return pcm;
}

bool isSilent(const QByteArray& bytes) {
    // Silent means every byte is zero, as a refused frame's slot is expected to be.
    return bytes.count('\0') == bytes.size();
}

struct Source {
    RowDataRecordDevice device;
    ChunkCollector chunks;
    Source() {
        device.setCallback(&chunks);
        // The device is started at construction, so messages can be fed at once.
        device.start();
    }
    void feed(const QList<QByteArray>& messages) {
        for (const QByteArray& m : messages)
            device.onSbcData(m);
    }
};

TEST(SbcDecodeTest, TestFramesHaveTheDeviceShape) {
    Encoder sbc;
    const QByteArray frame = sbc.frames(1, 440).first();
    // The default configuration gives 32-byte frames.
    ASSERT_EQ(frame.size(), 32);
    EXPECT_EQ(static_cast<uint8_t>(frame[0]), 0x9C);
    Encoder msbc = Encoder::msbc();
    const QByteArray m = msbc.frames(1, 440).first();
    // mSBC frames are 57 bytes.
    ASSERT_EQ(m.size(), 57);
    EXPECT_EQ(m.left(3), QByteArray("\xAD\x00\x00", 3));
}

TEST(SbcDecodeTest, FourMsbcFramesMakeOneBlockThreeMakeNone) {
    Encoder encoder = Encoder::msbc();
    const QList<QByteArray> frames = encoder.frames(4, 440);
    Source source;
    // Three mSBC frames are 720 bytes of PCM, short of a block; the fourth completes the 960-byte
    // block.
    source.feed(frames.mid(0, 3));
    EXPECT_TRUE(source.chunks.chunks.isEmpty());
    source.feed(frames.mid(3));
    ASSERT_EQ(source.chunks.chunks.size(), 1);
    EXPECT_EQ(source.chunks.chunks.first().size(), 960);
    EXPECT_EQ(source.chunks.chunks.first(), libsbcDecode(frames, true));
    // The device's recording holds the same bytes the callback received.
    EXPECT_EQ(source.device.recording()->readAll(), source.chunks.chunks.first());
}

TEST(SbcDecodeTest, FourSbcFramesDecodeAsLibsbcDoesAndExtraBytesAreIgnored) {
    Encoder encoder;
    QList<QByteArray> frames = encoder.frames(8, 440);
    Source source;
    source.feed(frames.mid(0, 4));
    ASSERT_EQ(source.chunks.chunks.size(), 1);
    EXPECT_EQ(source.chunks.chunks.first().size(), 1024);
    EXPECT_EQ(source.chunks.chunks.first(), libsbcDecode(frames.mid(0, 4), false));

    // A 40-byte message: the frame, then bytes a listener's report carried behind it.
    QList<QByteArray> padded = frames.mid(4);
    // The padded message is 32 + 8 = 40 bytes; the output still matches libsbc on the eight
    // unpadded frames, so the device decodes only the length the header gives.
    padded[0] += QByteArray(8, '\x55');
    source.feed(padded);
    ASSERT_EQ(source.chunks.chunks.size(), 2);
    EXPECT_EQ(source.chunks.joined(), libsbcDecode(frames, false));
}

TEST(SbcDecodeTest, MessagesThatHoldNoFrameAreDroppedWithOneWarning) {
    auto& log = testsupport::LogCapture::instance();
    Encoder encoder;
    const QList<QByteArray> frames = encoder.frames(4, 440);
    const QByteArray nonFrames[] = {
        QByteArray(20, '\x01'), // the short status data of a Bluetooth link
        QByteArray(10, '\x02'),  QByteArray(128, '\x03'), // a block of other data
        frames.first().left(20),                          // a frame cut short: header says 32
        QByteArray("\x9C", 1),   QByteArray(),
    };
    Source source;
    log.clear();
    for (const QByteArray& m : nonFrames)
        source.device.onSbcData(m);
    source.feed(frames);

    ASSERT_EQ(source.chunks.chunks.size(), 1) << "only the four frames make PCM";
    EXPECT_EQ(source.chunks.chunks.first(), libsbcDecode(frames, false));
    // Six rejected messages give one warning between them.
    EXPECT_EQ(log.matching("holds no SBC frame", QsLogging::WarnLevel).size(), 1);

    // Stopping and starting again lets the next rejected message warn once more.
    source.device.stop();
    source.device.start();
    source.device.onSbcData(nonFrames[0]);
    EXPECT_EQ(log.matching("holds no SBC frame", QsLogging::WarnLevel).size(), 2)
        << "one warning per run";
}

TEST(SbcDecodeTest, RefusedFramesBecomeSilenceAndKeepTheCadence) {
    const struct {
        const char* name;
        bool msbc;
        int blockBytes;
        int frameBytes;
    } cases[] = {{"SBC", false, 1024, 256}, {"mSBC", true, 960, 240}};
    for (const auto& c : cases) {
        Encoder encoder = c.msbc ? Encoder::msbc() : Encoder();
        QList<QByteArray> frames = encoder.frames(4, 440);
        // With frame 1's byte 3 changed, that frame is refused.
        frames[1][3] = static_cast<char>(frames[1][3] ^ 0xFF); // the header checksum
        Source source;
        source.feed(frames);
        ASSERT_EQ(source.chunks.chunks.size(), 1) << c.name;
        const QByteArray block = source.chunks.chunks.first();
        ASSERT_EQ(block.size(), c.blockBytes) << c.name;
        // The refused frame's slot, bytes 256 to 511 for SBC or 240 to 479 for mSBC, is all zeros,
        // so the block keeps its full size.
        EXPECT_TRUE(isSilent(block.mid(c.frameBytes, c.frameBytes))) << c.name;
        // The frame after it still decodes into its own slot, so later frames keep their positions
        // in the block.
        EXPECT_FALSE(isSilent(block.mid(2 * c.frameBytes, c.frameBytes))) << c.name;
    }
}

TEST(SbcDecodeTest, TwoSourcesDecodeApart) {
    Encoder low;
    Encoder high;
    const QList<QByteArray> a = low.frames(8, 440);
    const QList<QByteArray> b = high.frames(8, 2500);
    Source first;
    Source second;
    for (int i = 0; i < a.size(); ++i) {
        // Interleaved feeding still matches libsbc for each stream, so each device keeps its own
        // decoder state.
        first.device.onSbcData(a[i]);
        second.device.onSbcData(b[i]);
    }
    EXPECT_EQ(first.chunks.joined(), libsbcDecode(a, false));
    EXPECT_EQ(second.chunks.joined(), libsbcDecode(b, false));
}

TEST(SbcDecodeTest, FormatsFillTheirOwnBlocksAndStartDropsPendingSbcOnly) {
    Encoder sbc;
    Encoder msbc = Encoder::msbc();
    const QList<QByteArray> s = sbc.frames(6, 440);
    const QList<QByteArray> m = msbc.frames(4, 440);
    Source source;
    // Two SBC and three mSBC frames wait, and neither format has four yet.
    source.feed({s[0], m[0], s[1], m[1], m[2]});
    EXPECT_TRUE(source.chunks.chunks.isEmpty());

    source.device.stop();
    source.device.start(); // drops s[0], s[1]; m[0..2] wait for a fourth mSBC frame
    // After the drop these three SBC frames are the only SBC ones pending.
    source.feed({s[2], s[3], s[4]});
    EXPECT_TRUE(source.chunks.chunks.isEmpty());
    // The fourth mSBC frame completes a 960-byte block.
    source.feed({m[3]});
    ASSERT_EQ(source.chunks.chunks.size(), 1);
    EXPECT_EQ(source.chunks.chunks.last().size(), 960);
    // The fourth SBC frame since start completes a 1024-byte block.
    source.feed({s[5]});
    ASSERT_EQ(source.chunks.chunks.size(), 2);
    EXPECT_EQ(source.chunks.chunks.last().size(), 1024);
}

TEST(SbcDecodeTest, FrameLengthFollowsTheHeaderAsLibsbcDoes) {
    const struct {
        int blocks, subbands, mode, bitpool;
    } cases[] = {
        {SBC_BLK_16, SBC_SB_8, SBC_MODE_MONO, 12},
        {SBC_BLK_4, SBC_SB_4, SBC_MODE_MONO, 2},
        {SBC_BLK_8, SBC_SB_8, SBC_MODE_MONO, 31},
        {SBC_BLK_12, SBC_SB_4, SBC_MODE_DUAL_CHANNEL, 7},
        {SBC_BLK_16, SBC_SB_8, SBC_MODE_STEREO, 35},
        {SBC_BLK_16, SBC_SB_8, SBC_MODE_JOINT_STEREO, 53},
        {SBC_BLK_4, SBC_SB_4, SBC_MODE_JOINT_STEREO, 9},
    };
    for (const auto& c : cases) {
        Encoder encoder(c.blocks, c.subbands, c.mode, c.bitpool);
        const QByteArray frame = encoder.frames(1, 440).first();
        const auto* bytes = reinterpret_cast<const uint8_t*>(frame.constData());
        // The parsed length equals the encoded frame size across the block, subband, mode and
        // bitpool mixes listed above.
        EXPECT_EQ(sbcFrameLength(bytes, frame.size()), frame.size())
            << c.blocks << " " << c.subbands << " " << c.mode << " " << c.bitpool;
        // Three bytes are enough to work out the length, and it agrees with libsbc's own value.
        EXPECT_EQ(static_cast<size_t>(sbcFrameLength(bytes, 3)),
                  sbc_get_frame_length(&encoder.sbc));
    }
}

} // namespace
