/*
 * Tests MediaHelper's PCM level and PCM-to-WAV conversion, WavWriter's streamed output, and
 * HeldFileName's choice of a free file name. The conversion fixture writes a raw PCM file into a
 * temporary folder. It converts that file with a WavHeader for mono 16-bit 16000 Hz, and pcmToWav
 * fills in the header's size fields. The failure cases are an existing target, empty or missing
 * input, a short write, and a size past the 32-bit limit. These must not leave behind a WAV file
 * they made, and where counted they must send exactly one conversion error event.
 */
#include "util/MediaHelper.h"
#include "support/LogCapture.h"
#include "util/HeldFileName.h"
#include "util/WavWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

namespace {

// Encodes each value as a 16-bit little-endian sample and repeats the whole list repeat times. For
// example, samples({1, 0}) gives the bytes 01 00 00 00.
QByteArray samples(std::initializer_list<qint16> values, int repeat = 1) {
    QByteArray out;
    for (int r = 0; r < repeat; ++r) {
        for (qint16 v : values) {
            char bytes[2];
            qToLittleEndian(v, bytes);
            out.append(bytes, 2);
        }
    }
    return out;
}

// The expected values fit 20·log10 of the mean absolute sample. 1000 or −1000 gives 60, 32768
// gives 90.3, expected as 90, and the mean of |1| and |0| is 0.5, which gives −6. Silence, and
// input shorter than one sample, both give 0 rather than minus infinity.
TEST(MediaHelperTest, PcmLevelInDecibels) {
    struct Case {
        const char* what;
        QByteArray data;
        int db;
    };
    const Case cases[] = {
        {"no bytes", QByteArray(), 0},
        {"one byte", QByteArray(1, '\x7f'), 0},
        {"zeros", samples({0}, 100), 0},
        {"1000", samples({1000}, 100), 60},
        {"-1000", samples({-1000}, 100), 60},
        {"full scale", samples({-32768}, 100), 90},
        {"mean 0.5", samples({1, 0}), -6},
        {"odd last byte ignored", samples({1000}, 3) + QByteArray(1, '\x7f'), 60},
    };
    // The level is computed from whole 16-bit samples, so an odd trailing byte must not change it.
    for (const Case& c : cases)
        EXPECT_EQ(MediaHelper::pcmLevelDb(c.data.constData(), unsigned(c.data.size())), c.db)
            << c.what;
}

class PcmToWavTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString writePcm(const QByteArray& data) {
        const QString path = dir.filePath(QStringLiteral("in.pcm"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    }
    QTemporaryDir dir;
    WavHeader header; // mono, 16000 Hz, 16 bit
};

TEST_F(PcmToWavTest, WritesTheHeaderFieldByField) {
    // i·7 cut to a char gives bytes that are not constant, so a shifted or reordered copy would
    // show in the last comparison.
    QByteArray pcm(32000, '\0');
    for (int i = 0; i < pcm.size(); ++i)
        pcm[i] = char(i * 7);
    const QString wavPath = dir.filePath(QStringLiteral("out.wav"));
    ASSERT_TRUE(MediaHelper::pcmToWav(header, writePcm(pcm), wavPath));

    // For 32000 data bytes: chunkSize = 36 + 32000, byteRate = 16000 Hz × 1 channel × 2 bytes,
    // blockAlign = 1 × 2.
    EXPECT_EQ(header.chunkSize, 32036u);
    EXPECT_EQ(header.byteRate, 32000u);
    EXPECT_EQ(header.blockAlign, 2);
    EXPECT_EQ(header.dataSize, 32000u);

    QFile wav(wavPath);
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray bytes = wav.readAll();
    // A 44-byte header followed by the 32000 sample bytes.
    ASSERT_EQ(bytes.size(), 32044);
    const char* p = bytes.constData();
    EXPECT_EQ(bytes.left(4), "RIFF");
    EXPECT_EQ(qFromLittleEndian<quint32>(p + 4), 32036u);
    EXPECT_EQ(bytes.mid(8, 8), "WAVEfmt ");
    // Read in order: fmt chunk size 16, format 1 (PCM), channels, sample rate, byte rate, block
    // align and bits per sample.
    EXPECT_EQ(qFromLittleEndian<quint32>(p + 16), 16u);
    EXPECT_EQ(qFromLittleEndian<quint16>(p + 20), 1);
    EXPECT_EQ(qFromLittleEndian<quint16>(p + 22), 1);
    EXPECT_EQ(qFromLittleEndian<quint32>(p + 24), 16000u);
    EXPECT_EQ(qFromLittleEndian<quint32>(p + 28), 32000u);
    EXPECT_EQ(qFromLittleEndian<quint16>(p + 32), 2);
    EXPECT_EQ(qFromLittleEndian<quint16>(p + 34), 16);
    EXPECT_EQ(bytes.mid(36, 4), "data");
    EXPECT_EQ(qFromLittleEndian<quint32>(p + 40), 32000u);
    EXPECT_EQ(bytes.mid(44), pcm);
}

TEST_F(PcmToWavTest, AnExistingFileIsNeverReplaced) {
    const QString pcmPath = writePcm(QByteArray(3200, '\3'));
    const QString kept = dir.filePath(QStringLiteral("taken.wav"));
    {
        QFile other(kept);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("another recording");
    }
    const QString link = dir.filePath(QStringLiteral("link.wav"));
    ASSERT_TRUE(QFile::link(kept, link));
    // Both a plain file and a link to it must be refused, so nothing is written through the link
    // either.
    for (const QString& target : {kept, link}) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_FALSE(MediaHelper::pcmToWav(header, pcmPath, target));
        WavHeader format;
        WavWriter wav(format, target);
        EXPECT_FALSE(wav.open());
        // finish after a failed open also reports failure.
        EXPECT_FALSE(wav.finish());
    }
    QFile other(kept);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("another recording"));
}

TEST_F(PcmToWavTest, ATakenNameGetsTheNextFreeSuffix) {
    const QString folder = dir.path();
    const auto touch = [&](const QString& name) {
        QFile file(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    // take is expected to return base plus extension, or else base_1, base_2 and so on, whichever
    // comes first that is neither an existing entry nor held by another HeldFileName.
    HeldFileName free = HeldFileName::take(folder, QStringLiteral("a b"), QStringLiteral(".wav"));
    EXPECT_EQ(free.fileName(), QStringLiteral("a b.wav"));
    free.release();
    touch(QStringLiteral("a b.wav"));
    // A dangling link is taken as well: an exclusive create fails on it.
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/nowhere"), folder + "/a b_2.wav"));
    HeldFileName first = HeldFileName::take(folder, QStringLiteral("a b"), QStringLiteral(".wav"));
    EXPECT_EQ(first.path(), folder + QStringLiteral("/a b_1.wav"));
    // Held by a save that has not made its file yet.
    HeldFileName second = HeldFileName::take(folder, QStringLiteral("a b"), QStringLiteral(".wav"));
    // _1 is held by first and _2 is the dangling link, so the next free suffix is 3.
    EXPECT_EQ(second.fileName(), QStringLiteral("a b_3.wav"));
    first.release();
    EXPECT_EQ(first.fileName(), QStringLiteral("a b_1.wav")) << "the path stays readable";
    HeldFileName again = HeldFileName::take(folder, QStringLiteral("a b"), QStringLiteral(".wav"));
    EXPECT_EQ(again.fileName(), QStringLiteral("a b_1.wav")) << "a released name is free again";
    // Another extension is another name.
    EXPECT_EQ(HeldFileName::take(folder, QStringLiteral("a b"), QStringLiteral(".json")).fileName(),
              QStringLiteral("a b.json"));
}

TEST_F(PcmToWavTest, FailuresMakeNoWavFile) {
    const QString wavPath = dir.filePath(QStringLiteral("out.wav"));
    // An empty PCM file is refused.
    EXPECT_FALSE(MediaHelper::pcmToWav(header, writePcm(QByteArray()), wavPath));
    EXPECT_FALSE(QFile::exists(wavPath)) << "an empty recording gives no file";
    EXPECT_FALSE(
        MediaHelper::pcmToWav(header, dir.filePath(QStringLiteral("missing.pcm")), wavPath));
    EXPECT_FALSE(QFile::exists(wavPath));
}

int conversionErrorEvents() {
    return testsupport::LogCapture::instance()
        .matching(QStringLiteral("send eror event to statistic: \"转成Wav出错:"))
        .size();
}

TEST_F(PcmToWavTest, ShortWriteIsAFailure) {
    // Writes to /dev/full fail for lack of space, giving a short write without filling a real
    // disk.
    ASSERT_TRUE(QFile::exists(QStringLiteral("/dev/full")));
    testsupport::LogCapture::instance().clear();
    EXPECT_FALSE(MediaHelper::pcmToWav(header, writePcm(QByteArray(4096, '\1')),
                                       QStringLiteral("/dev/full")));
    EXPECT_TRUE(QFile::exists(QStringLiteral("/dev/full"))) << "a device target is never removed";
    EXPECT_EQ(conversionErrorEvents(), 1);
}

// A file-size limit makes the disk refuse the samples after the header: the half-written WAV
// must not stay behind, and the lost recording is counted.
TEST_F(PcmToWavTest, ShortWriteRemovesThePartialFile) {
    const QString pcmPath = writePcm(QByteArray(8192, '\2'));
    const QString wavPath = dir.filePath(QStringLiteral("out.wav"));
    testsupport::LogCapture::instance().clear();
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ makes a write past the size limit fail with an error instead of ending the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // 2000 bytes lets the 44-byte header through but not all 8192 sample bytes.
    limited.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool ok = MediaHelper::pcmToWav(header, pcmPath, wavPath);
    // The limit and the signal handler are restored before any check, so a failed check cannot
    // leave them set for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(QFile::exists(wavPath));
    EXPECT_EQ(conversionErrorEvents(), 1);
}

TEST_F(PcmToWavTest, RefusesDataBeyondThe32BitSizes) {
    testsupport::LogCapture::instance().clear();
    const QString pcmPath = dir.filePath(QStringLiteral("huge.pcm"));
    QFile pcm(pcmPath);
    ASSERT_TRUE(pcm.open(QIODevice::WriteOnly));
    // 2^32 − 43 bytes is one more than kMaxDataBytes, so with the 44-byte header the file would be
    // 2^32 + 1 bytes.
    ASSERT_TRUE(pcm.resize((qint64(1) << 32) - 43)); // sparse: no real 4 GiB written
    pcm.close();
    const QString wavPath = dir.filePath(QStringLiteral("out.wav"));
    EXPECT_FALSE(MediaHelper::pcmToWav(header, pcmPath, wavPath));
    EXPECT_FALSE(QFile::exists(wavPath));
    EXPECT_EQ(testsupport::LogCapture::instance().matching(QStringLiteral("too large")).size(), 1);
    EXPECT_EQ(conversionErrorEvents(), 1);
}

TEST_F(PcmToWavTest, AStreamedWavPatchesItsSizesAndStopsAtTheSizeLimit) {
    testsupport::LogCapture::instance().clear();
    WavHeader format;
    format.channels = 2;
    const QString path = dir.path() + QStringLiteral("/streamed.wav");
    // A limit of 10 stereo frames and a half: only whole frames are written.
    WavWriter wav(format, path, 42);
    ASSERT_TRUE(wav.open());
    const QByteArray piece(24, '\x05');
    // 24 bytes fit under the limit of 42, so nothing is cut yet.
    EXPECT_TRUE(wav.write(piece.constData(), piece.size()));
    EXPECT_FALSE(wav.truncated());
    // Only 16 of these 24 bytes are written: the limit of 42 rounds down to 10 whole 4-byte
    // frames, which is 40 bytes. The call still returns true, and truncated becomes set.
    EXPECT_TRUE(wav.write(piece.constData(), piece.size()));
    EXPECT_TRUE(wav.truncated());
    ASSERT_TRUE(wav.finish());
    EXPECT_EQ(wav.dataBytes(), 40);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), 44 + 40);
    // RIFF size is 36 + 40 = 76, block align is 2 channels × 2 bytes = 4, and byte rate is 16000 ×
    // 4 = 64000.
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), 76u);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 40), 40u);
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 32), 4u);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 28), 64000u);
    EXPECT_EQ(testsupport::LogCapture::instance().matching(QStringLiteral("WAV file full")).size(),
              1);
    // Past the RIFF limit of a real meeting: 64-bit counts, 32-bit sizes below 4 GiB.
    EXPECT_EQ(WavWriter::kMaxDataBytes, (qint64(1) << 32) - 44);
    // (2^32 − 44) / 64000 is about 67108 s, which is more than 18 × 3600 = 64800 s.
    EXPECT_GT(WavWriter::kMaxDataBytes / 64000, 18 * 3600) << "over 18 hours of meeting";
}

} // namespace
