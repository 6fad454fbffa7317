// The voice chain's audio path against the libraries it rests on: SBC and mSBC frames through
// the device-audio source, its block delivery, the capture callback and the chain into an
// engine that drops the audio, against libsbc decoding the same frames directly; and 48 kHz
// stereo float blocks converted by the loopback capture's converter (one best-sinc stream per
// run, down-mixed to 16 kHz mono) and pushed through the chain, against libsamplerate's
// one-call conversion alone. Prints frames/s, PCM MB/s, the real-time margin (16 kHz audio is
// 125 SBC frames of 128 samples or 133.3 mSBC frames of 120 samples a second; the loopback
// capture sends 100 blocks of 10 ms)
// and each leg's ratio to its baseline.
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/workflow/AsrHandler.h"
#include "logic/businessLogic/workflow/AsynWorkNode.h"
#include "logic/businessLogic/workflow/RecordCallbackAdapter.h"
#include "logic/businessLogic/workflow/device/RowDataRecordDevice.h"
#include "logic/businessLogic/workflow/device/speaker/AudioSpeaker.h"
#include "logic/businessLogic/workflow/device/speaker/SpeakerCallback.h"

#include "FigureReporter.h"
#include "QsLog.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QtEndian>

#include <samplerate.h>
#include <sbc/sbc.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 64; // frames per iteration: a multiple of the four-frame block

/// An engine that takes the audio and does nothing with it.
class NullEngine : public IAsrEngine {
public:
    NullEngine() : IAsrEngine(QStringLiteral("wss://127.0.0.1/null"), 0) {}
    void open() override {}
    void start() override {}
    void stop() override {}
    void clean() override {}
    void sendAudio(QByteArray pcm) override { benchmark::DoNotOptimize(pcm.constData()); }
    QString getContent() override { return {}; }
    void OnTextMessageReceived(QString) override {}
    QString engineName() override { return QStringLiteral("null"); }
};

/// Capture head, speech node over the null engine, the capture callback.
struct Chain {
    AsynWorkNodePointer head{new AsynWorkNode("Node Start&Device", nullptr)};
    AsynWorkNodePointer asr{new AsynWorkNode(
        "Node ASR",
        QSharedPointer<AsrHandler>::create(QSharedPointer<IAsrEngine>(new NullEngine)))};
    RecordCallbackAdapter callback{head, nullptr};
    Chain() { head->addNextNode(asr); }
};

QByteArray toneBytes(int samples, int channels, double hz, int rate, long& phase) {
    QByteArray pcm(samples * channels * 2, '\0');
    for (int i = 0; i < samples; ++i, ++phase) {
        const auto v = static_cast<qint16>(12000 * std::sin(2 * M_PI * hz * phase / rate));
        for (int c = 0; c < channels; ++c)
            qToLittleEndian<qint16>(v, pcm.data() + 2 * (i * channels + c));
    }
    return pcm;
}

std::vector<QByteArray> encodedFrames(bool msbc) {
    sbc_t sbc{};
    if (msbc) {
        sbc_init_msbc(&sbc, 0);
    } else {
        sbc_init(&sbc, 0);
        sbc.frequency = SBC_FREQ_16000;
        sbc.blocks = SBC_BLK_16;
        sbc.subbands = SBC_SB_8;
        sbc.mode = SBC_MODE_MONO;
        sbc.bitpool = 12;
        sbc.allocation = SBC_AM_LOUDNESS;
    }
    sbc.endian = SBC_LE;
    std::vector<QByteArray> frames;
    long phase = 0;
    const int samples = static_cast<int>(sbc_get_codesize(&sbc) / 2);
    for (int f = 0; f < kFrames; ++f) {
        const QByteArray pcm = toneBytes(samples, 1, 440, 16000, phase);
        QByteArray frame(512, '\0');
        ssize_t written = 0;
        sbc_encode(&sbc, pcm.constData(), pcm.size(), frame.data(), frame.size(), &written);
        frame.resize(static_cast<int>(written));
        frames.push_back(frame);
    }
    sbc_finish(&sbc);
    return frames;
}

/// Frames (or 10 ms blocks) a second that one device produces, per leg.
const std::map<std::string, double>& deviceRates() {
    static const std::map<std::string, double> rates = {
        {"Sbc", 125.0}, {"Msbc", 16000.0 / 120.0}, {"Resample", 100.0}};
    return rates;
}

void setCounters(benchmark::State& state, int pcmPerFrame) {
    const double frames = static_cast<double>(state.iterations()) * kFrames;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.SetBytesProcessed(static_cast<int64_t>(frames * pcmPerFrame));
}

void decodeDirect(benchmark::State& state, bool msbc) {
    const std::vector<QByteArray> frames = encodedFrames(msbc);
    sbc_t sbc{};
    msbc ? sbc_init_msbc(&sbc, 0) : sbc_init(&sbc, 0);
    sbc.endian = SBC_LE;
    char out[512];
    for (auto _ : state) {
        for (const QByteArray& frame : frames) {
            size_t written = 0;
            sbc_decode(&sbc, frame.constData(), frame.size(), out, sizeof out, &written);
            benchmark::DoNotOptimize(out);
        }
    }
    sbc_finish(&sbc);
    setCounters(state, msbc ? 240 : 256);
}

void decodeChain(benchmark::State& state, bool msbc) {
    const std::vector<QByteArray> frames = encodedFrames(msbc);
    Chain chain;
    RowDataRecordDevice source;
    source.setCallback(&chain.callback);
    source.start();
    for (auto _ : state) {
        for (const QByteArray& frame : frames)
            source.onSbcData(frame);
        // The source streams a recording of the whole run to disk; a fresh one per round.
        source.restartRecording();
    }
    setCounters(state, msbc ? 240 : 256);
}

void BM_SbcDirect(benchmark::State& state) {
    decodeDirect(state, false);
}
void BM_SbcChain(benchmark::State& state) {
    decodeChain(state, false);
}
void BM_MsbcDirect(benchmark::State& state) {
    decodeDirect(state, true);
}
void BM_MsbcChain(benchmark::State& state) {
    decodeChain(state, true);
}

/// 10 ms of 48 kHz stereo to 16 kHz mono: downmix, best sinc, back to 16-bit.
struct Resampler {
    static constexpr int kInFrames = 480;
    std::vector<float> stereo = std::vector<float>(2 * kInFrames);
    std::vector<float> mono = std::vector<float>(kInFrames);
    std::vector<float> out = std::vector<float>(kInFrames / 3 + 8);
    QByteArray pcm = QByteArray(2 * (kInFrames / 3), '\0');

    Resampler() {
        long phase = 0;
        const QByteArray block = toneBytes(kInFrames, 2, 440, 48000, phase);
        src_short_to_float_array(reinterpret_cast<const short*>(block.constData()), stereo.data(),
                                 2 * kInFrames);
    }
    int convert() {
        for (int i = 0; i < kInFrames; ++i)
            mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
        SRC_DATA data{};
        data.data_in = mono.data();
        data.input_frames = kInFrames;
        data.data_out = out.data();
        data.output_frames = static_cast<long>(out.size());
        data.src_ratio = 16000.0 / 48000.0;
        src_simple(&data, SRC_SINC_BEST_QUALITY, 1);
        const int frames = static_cast<int>(data.output_frames_gen);
        pcm.resize(2 * frames);
        src_float_to_short_array(out.data(), reinterpret_cast<short*>(pcm.data()), frames);
        return frames;
    }
};

void BM_ResampleDirect(benchmark::State& state) {
    Resampler resampler;
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i)
            benchmark::DoNotOptimize(resampler.convert());
    }
    setCounters(state, 320);
}

/// One hand-over of `kFrames` 10 ms blocks of 48 kHz stereo float, as the capture worker sends.
QByteArray loopbackHandOver() {
    const int frames = kFrames * Resampler::kInFrames;
    QByteArray bytes(frames * 2 * static_cast<int>(sizeof(float)), '\0');
    auto* out = reinterpret_cast<float*>(bytes.data());
    for (int i = 0; i < frames; ++i)
        out[2 * i] = out[2 * i + 1] =
            0.4f * static_cast<float>(std::sin(2 * M_PI * 440 * i / 48000.0));
    return bytes;
}

void BM_ResampleChain(benchmark::State& state) {
    Chain chain;
    SpeakerCallback callback(chain.head, nullptr, nullptr);
    AudioSpeaker speaker(nullptr);
    speaker.setCallback(&callback);
    speaker.onInit(WaveFormat{2, 48000});
    const QByteArray handOver = loopbackHandOver();
    for (auto _ : state) {
        speaker.SavePcmData(handOver);
        // The speaker streams a recording of the whole run to disk; its start begins a fresh one.
        speaker.start();
    }
    setCounters(state, 320);
}

BENCHMARK(BM_SbcDirect);
BENCHMARK(BM_SbcChain);
BENCHMARK(BM_MsbcDirect);
BENCHMARK(BM_MsbcChain);
BENCHMARK(BM_ResampleDirect);
BENCHMARK(BM_ResampleChain);

/// The console report, plus each chain's time over its direct-library baseline at the end.
class RatioReporter : public benchfigures::FigureReporter {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [leg, deviceRate] : deviceRates()) {
            for (const char* kind : {"Direct", "Chain"}) {
                const std::string name = "BM_" + leg + kind;
                if (rate(name) > 0)
                    std::printf("%-18s %12.0f frames/s, real-time margin %8.0fx one device\n",
                                name.c_str(), rate(name), rate(name) / deviceRate);
            }
            const double chain = time("BM_" + leg + "Chain");
            const double direct = time("BM_" + leg + "Direct");
            if (chain > 0 && direct > 0)
                std::printf("%-18s time over the direct library call: %.2f\n", leg.c_str(),
                            chain / direct);
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::OffLevel);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
