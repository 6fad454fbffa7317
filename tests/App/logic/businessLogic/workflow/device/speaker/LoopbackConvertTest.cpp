#include "logic/businessLogic/workflow/device/speaker/AudioSpeaker.h"
#include "logic/businessLogic/workflow/device/speaker/ISpeakerCallback.h"
#include "logic/businessLogic/workflow/device/speaker/LoopbackResampler.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

/// Stereo float frames, both channels `value(frame)`.
template <typename Value> QByteArray stereo(long first, long frames, Value value) {
    QByteArray bytes(static_cast<int>(frames * 2 * sizeof(float)), '\0');
    auto* out = reinterpret_cast<float*>(bytes.data());
    for (long i = 0; i < frames; ++i)
        out[2 * i] = out[2 * i + 1] = value(first + i);
    return bytes;
}

std::vector<qint16> samples(const QByteArray& pcm) {
    std::vector<qint16> out(static_cast<size_t>(pcm.size() / 2));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
    return out;
}

class Collector : public ISpeakerCallback {
public:
    void onData(const QByteArray* data) override { chunks << QByteArray(*data); }
    QList<QByteArray> chunks;
};

/// Converts the chunks as one capture run, flushes, and gives the whole recording.
QByteArray convertRun(AudioSpeaker& speaker, int rate, const QList<QByteArray>& chunks) {
    speaker.start(); // empties the recording
    speaker.onInit(WaveFormat{2, rate});
    for (const QByteArray& chunk : chunks)
        speaker.onResult(chunk);
    speaker.onCaptureEnded();
    return speaker.recording()->readAll();
}

TEST(LoopbackConvertTest, ARunOfFiveSecondsGivesFiveTimes16000Samples) {
    for (int rate : {44100, 48000}) {
        AudioSpeaker speaker(nullptr);
        Collector callback;
        speaker.setCallback(&callback);
        QList<QByteArray> chunks;
        const long frames = rate; // 100 packets of 10 ms
        for (int c = 0; c < 5; ++c)
            chunks << stereo(c * frames, frames, [rate](long f) {
                return 0.3f * float(std::sin(2 * M_PI * 440 * f / rate));
            });
        const QByteArray pcm = convertRun(speaker, rate, chunks);
        EXPECT_NEAR(pcm.size() / 2, 5 * 16000, 2) << rate << " Hz";
        EXPECT_EQ(callback.chunks.size(), 6) << rate << " Hz: five chunks and the converter's tail";
        EXPECT_EQ(callback.chunks.join(), pcm) << rate << " Hz: the callback saw the recording";
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(callback.chunks.at(i).size() / 2, 16000, 200) << rate << " Hz chunk " << i;
    }
}

TEST(LoopbackConvertTest, SteadyLevelsAreScaledAndClamped) {
    const struct {
        float in;
        qint16 out;
    } cases[] = {{1.0f, 32767}, {-1.0f, -32767}, {1.5f, 32767}, {-1.5f, -32768}, {0.0f, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(LoopbackResampler::downmix(c.in, c.in), c.out) << "down-mix of " << c.in;

        AudioSpeaker speaker(nullptr);
        const float level = c.in;
        const QByteArray pcm =
            convertRun(speaker, 48000, {stereo(0, 48000, [level](long) { return level; })});
        const std::vector<qint16> out = samples(pcm);
        ASSERT_GT(out.size(), 4000u);
        // Away from the run's two ends, where the filter meets the silence before and after.
        // The converter's gain at a steady level is 1 - 2^-23, which truncation toward zero
        // turns into one step less at full scale.
        for (size_t i = 1000; i + 1000 < out.size(); ++i)
            ASSERT_LE(std::abs(out[i] - c.out), 1) << "input " << c.in << " at sample " << i;
    }
    EXPECT_EQ(LoopbackResampler::downmix(0.25f, -0.75f), static_cast<qint16>(-8191))
        << "(right + left) / 2, truncated toward zero";
    EXPECT_EQ(LoopbackResampler::downmix(0.0f, 2.0f), 32767);
    EXPECT_EQ(LoopbackResampler::downmix(std::nanf(""), 0.0f), 0);
}

TEST(LoopbackConvertTest, ChunkEdgesLeaveNoTrace) {
    const int rate = 48000;
    auto sine = [](long f) { return 0.5f * float(std::sin(2 * M_PI * 1000 * f / 48000.0)); };
    QList<QByteArray> pieces;
    for (int c = 0; c < 5; ++c)
        pieces << stereo(c * rate, rate, sine);

    AudioSpeaker chunked(nullptr);
    AudioSpeaker whole(nullptr);
    const std::vector<qint16> a = samples(convertRun(chunked, rate, pieces));
    const std::vector<qint16> b = samples(convertRun(whole, rate, {stereo(0, 5 * rate, sine)}));
    ASSERT_EQ(a.size(), b.size());
    for (int edge = 1; edge < 5; ++edge) {
        for (int i = edge * 16000 - 100; i < edge * 16000 + 100; ++i)
            ASSERT_LE(std::abs(a[i] - b[i]), 2) << "sample " << i << " at chunk edge " << edge;
    }
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    EXPECT_LE(worst, 2);
}

/// Signal-to-noise ratio in dB of a converted tone: the best fit of a sine and cosine at the
/// tone's frequency is the signal, the rest the noise; away from the run's two ends.
double toneSnrDb(const std::vector<qint16>& out, double frequency) {
    const double w = 2 * M_PI * frequency / 16000.0;
    const size_t from = 2000, to = out.size() - 2000;
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (size_t n = from; n < to; ++n) {
        const double sn = std::sin(w * n), cs = std::cos(w * n);
        ss += sn * sn;
        sc += sn * cs;
        cc += cs * cs;
        xs += out[n] * sn;
        xc += out[n] * cs;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    double signal = 0, noise = 0;
    for (size_t n = from; n < to; ++n) {
        const double fit = a * std::sin(w * n) + b * std::cos(w * n);
        signal += fit * fit;
        noise += (out[n] - fit) * (out[n] - fit);
    }
    return 10 * std::log10(signal / std::max(noise, 1e-9));
}

TEST(LoopbackConvertTest, TheSpeechConverterKeepsTonesOfTheSpeechBandClean) {
    // The converter is the cheap one of speech quality, not the best-quality sinc.
    EXPECT_EQ(LoopbackResampler::converterName(), QStringLiteral("Fastest Sinc Interpolator"));
    for (int rate : {44100, 48000}) {
        for (double tone : {300.0, 1000.0, 3400.0, 6000.0}) {
            AudioSpeaker speaker(nullptr);
            QList<QByteArray> chunks;
            for (int c = 0; c < 3; ++c)
                chunks << stereo(long(c) * rate, rate, [rate, tone](long f) {
                    return 0.5f * float(std::sin(2 * M_PI * tone * f / rate));
                });
            const std::vector<qint16> out = samples(convertRun(speaker, rate, chunks));
            ASSERT_GT(out.size(), 40000u);
            // 16-bit truncation alone allows about 86 dB at this level.
            EXPECT_GE(toneSnrDb(out, tone), 75.0) << rate << " Hz input, tone " << tone;
        }
    }
}

TEST(LoopbackConvertTest, AFailedConversionDropsTheChunk) {
    auto& log = testsupport::LogCapture::instance();
    log.clear();
    AudioSpeaker speaker(nullptr);
    Collector callback;
    speaker.setCallback(&callback);
    // No format yet: there is no rate to convert from.
    speaker.onResult(stereo(0, 4800, [](long) { return 0.5f; }));
    EXPECT_TRUE(callback.chunks.isEmpty());
    EXPECT_TRUE((speaker.recording()->size() == 0));
    EXPECT_EQ(log.matching("conversion failed", QsLogging::ErrorLevel).size(), 1);

    // A later run converts again; its start empties the recording.
    speaker.recording()->append(QByteArrayLiteral("left over"));
    const QByteArray pcm = convertRun(speaker, 48000, {stereo(0, 4800, [](long) { return 0.5f; })});
    EXPECT_NEAR(pcm.size() / 2, 1600, 2);
    EXPECT_FALSE(pcm.startsWith("left over"));
}

} // namespace
