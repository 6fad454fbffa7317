/*
 * Tests WinAudioInput, an audio input built from a QAudioFormat that describes that format as a
 * wave-format record and writes captured blocks to a QIODevice sink. BlockSink records the length
 * of each write so that block sizes can be checked. The last test needs a private sound server and
 * skips when none starts or Qt sees no input device.
 */
#include "logic/businessLogic/workflow/device/WinAudioInput.h"
#include "support/LogCapture.h"
#include "support/PrivateSoundServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAudioDeviceInfo>
#include <QIODevice>
#include <QMutex>
#include <QSignalSpy>

namespace {

/// Qt's output of the test, line by line.
using DebugLines = testsupport::LogCapture::QtMessages;

/// A sink that keeps the size of every write.
class BlockSink : public QIODevice {
public:
    // The sink opens itself write-only, so the input can write to it at once.
    BlockSink() { open(QIODevice::WriteOnly); }
    QList<int> sizes() const {
        QMutexLocker lock(&m_mutex);
        return m_sizes;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // Every write is accepted in full, and its length is stored under the same mutex that sizes()
    // takes, so polling during capture sees a consistent list.
    qint64 writeData(const char*, qint64 length) override {
        QMutexLocker lock(&m_mutex);
        m_sizes << static_cast<int>(length);
        return length;
    }

private:
    mutable QMutex m_mutex;
    QList<int> m_sizes;
};

QAudioFormat pcmFormat(int channels, int rate, int bits) {
    QAudioFormat format;
    format.setChannelCount(channels);
    format.setSampleRate(rate);
    format.setSampleSize(bits);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setSampleType(QAudioFormat::SignedInt);
    format.setByteOrder(QAudioFormat::LittleEndian);
    return format;
}

TEST(WinAudioInputTest, TheWaveFormatRecordFollowsTheAudioFormat) {
    const struct {
        int channels, rate, bits, blockAlign, bytesPerSecond;
    } cases[] = {{2, 44100, 16, 4, 176400},
                 {1, 16000, 16, 2, 32000},
                 {1, 8000, 8, 1, 8000},
                 {2, 48000, 24, 6, 288000}};
    // blockAlign is channels × bits / 8 and bytes per second is rate × blockAlign; for example 2 ×
    // 24 bits gives 6 and 48000 × 6 gives 288000.
    for (const auto& c : cases) {
        WinAudioInput input(pcmFormat(c.channels, c.rate, c.bits));
        const WinAudioInput::WaveInFormat& wave = input.waveFormat();
        // formatTag 1 is the PCM tag, cbSize is 0 with no extra bytes, and a new input is Idle
        // with a buffer of 4096.
        EXPECT_EQ(wave.formatTag, 1);
        EXPECT_EQ(wave.channels, c.channels);
        EXPECT_EQ(wave.samplesPerSec, c.rate);
        EXPECT_EQ(wave.bitsPerSample, c.bits);
        EXPECT_EQ(wave.blockAlign, c.blockAlign) << c.channels << "x" << c.bits;
        EXPECT_EQ(wave.avgBytesPerSec, c.bytesPerSecond) << c.channels << "x" << c.bits;
        EXPECT_EQ(wave.cbSize, 0);
        EXPECT_EQ(input.state(), QAudio::IdleState);
        EXPECT_EQ(input.bufferSize(), 4096);
    }
}

TEST(WinAudioInputTest, StopWithoutStartReportsStoppedOnce) {
    WinAudioInput input(pcmFormat(1, 16000, 16));
    QSignalSpy states(&input, &WinAudioInput::stateChanged);
    // A stop with nothing started still emits Stopped, exactly once.
    input.stop();
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states.at(0).at(0).value<QAudio::State>(), QAudio::StoppedState);
    EXPECT_EQ(input.state(), QAudio::StoppedState);
}

TEST(WinAudioInputTest, NoInputDeviceFailsTheStartQuietly) {
    WinAudioInput input(pcmFormat(1, 16000, 16));
    input.setDevice(QAudioDeviceInfo()); // none
    QSignalSpy states(&input, &WinAudioInput::stateChanged);
    BlockSink sink;
    DebugLines debug;
    // With no device the open fails and logs one line; the start then emits no state and stays
    // Idle.
    EXPECT_FALSE(input.open());
    input.start(&sink);
    EXPECT_EQ(debug.lines(), QStringList({"waveInOpen failed!."}));
    EXPECT_TRUE(states.isEmpty());
    EXPECT_EQ(input.state(), QAudio::IdleState);
    // processAudioData writes to the sink given to the failed start and returns the 2 bytes
    // written.
    EXPECT_EQ(input.processAudioData("ab", 2), 2) << "the sink of the failed start is kept";
}

// Optional: the default input of a private sound server (a null sink's monitor).
TEST(WinAudioInputTest, ABufferSizeSetWhileRecordingAppliesAtTheNextStart) {
    testsupport::PrivateSoundServer server;
    QString why;
    if (!server.start(&why))
        GTEST_SKIP() << "no private sound server: " << why.toStdString();
    if (QAudioDeviceInfo::defaultInputDevice().isNull())
        GTEST_SKIP() << "Qt Multimedia sees no input device of the private server";

    WinAudioInput input(pcmFormat(1, 16000, 16));
    QSignalSpy states(&input, &WinAudioInput::stateChanged);
    BlockSink sink;
    input.start(&sink);
    ASSERT_EQ(input.state(), QAudio::ActiveState);
    // Setting the buffer size while active leaves this run's blocks at 4096 bytes.
    input.setBufferSize(1000);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sink.sizes().size() >= 2; }, 10000));
    input.stop();
    const QList<int> first = sink.sizes();
    for (int i = 0; i + 1 < first.size(); ++i)
        EXPECT_EQ(first.at(i), 4096) << "block " << i;
    // Every block before the last is full; the last is the block begun at the stop, which can be
    // shorter.
    EXPECT_LE(first.last(), 4096) << "the begun block, written at the stop";

    input.start(&sink);
    ASSERT_EQ(input.state(), QAudio::ActiveState);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return sink.sizes().size() >= first.size() + 2; }, 10000));
    input.stop();
    const QList<int> second = sink.sizes().mid(first.size());
    // The next start uses the 1000-byte size set during the first run.
    for (int i = 0; i + 1 < second.size(); ++i)
        EXPECT_EQ(second.at(i), 1000) << "block " << i;
    // Two runs give four state changes, Active and Stopped each time.
    ASSERT_EQ(states.size(), 4);
    EXPECT_EQ(states.at(0).at(0).value<QAudio::State>(), QAudio::ActiveState);
    EXPECT_EQ(states.at(1).at(0).value<QAudio::State>(), QAudio::StoppedState);
}

} // namespace
