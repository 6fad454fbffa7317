// The voice chain's audio path against the libraries it rests on: SBC and mSBC frames through
// the device-audio source, its block delivery, its recording on disk, the capture callback and
// the chain into an engine that drops the audio, against libsbc decoding the same frames
// directly, and against libsbc decoding them and writing the decoded bytes as the recording
// does (64 KiB pieces, one write each, to a file of the same folder); and 48 kHz stereo float
// blocks converted by the loopback capture's converter (one stereo stream of the chain's converter
// per run, down-mixed to 16 kHz mono) and pushed through the chain, against the same libsamplerate
// converter and channel count streaming alone, with the same down-mix. Each source records one
// stream for the whole run, as a meeting does, into a temporary folder. Prints frames/s, the
// real-time margin (16 kHz audio is 125 SBC frames of 128 samples or 133.3 mSBC frames of 120
// samples a second; the loopback capture sends 100 blocks of 10 ms) and, over interleaved rounds
// (every side of a leg back to back, each round), the minimum and the median of each chain's speed
// over each of its anchors, in the process's CPU time, which the other programs of a loaded machine
// move far less than wall time.
//
// Run: bench_audio_chain [--rounds N] [benchmark options] (default 15 rounds).
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/workflow/AsrHandler.h"
#include "logic/businessLogic/workflow/AsynWorkNode.h"
#include "logic/businessLogic/workflow/RecordCallbackAdapter.h"
#include "logic/businessLogic/workflow/device/PcmSpool.h"
#include "logic/businessLogic/workflow/device/RowDataRecordDevice.h"
#include "logic/businessLogic/workflow/device/speaker/AudioSpeaker.h"
#include "logic/businessLogic/workflow/device/speaker/LoopbackResampler.h"
#include "logic/businessLogic/workflow/device/speaker/SpeakerCallback.h"

#include "FigureReporter.h"
#include "QsLog.h"
#include "RoundFigures.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <samplerate.h>
#include <sbc/sbc.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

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

/// One leg's side: `run` handles `kFrames` frames (or 10 ms blocks) of one stream that lasts
/// as long as the object, as a capture run does.
class SbcDirect {
public:
    explicit SbcDirect(bool msbc) : m_frames(encodedFrames(msbc)) {
        msbc ? sbc_init_msbc(&m_sbc, 0) : sbc_init(&m_sbc, 0);
        m_sbc.endian = SBC_LE;
    }
    ~SbcDirect() { sbc_finish(&m_sbc); }
    SbcDirect(const SbcDirect&) = delete;
    SbcDirect& operator=(const SbcDirect&) = delete;
    void run() {
        run([](const char*, size_t) {});
    }
    /// Each frame's PCM goes to `take`.
    template <class Take> void run(Take&& take) {
        for (const QByteArray& frame : m_frames) {
            size_t written = 0;
            sbc_decode(&m_sbc, frame.constData(), frame.size(), m_out, sizeof m_out, &written);
            benchmark::DoNotOptimize(m_out);
            take(m_out, written);
        }
    }

private:
    std::vector<QByteArray> m_frames;
    sbc_t m_sbc{};
    char m_out[512];
};

/// Bare libsbc as above, and the decoded bytes written as the chain's recording writes them: in
/// 64 KiB pieces, one write each, to one file of the recordings' folder for the whole run.
class SbcDirectRecorded {
public:
    explicit SbcDirectRecorded(bool msbc) : m_decode(msbc), m_piece(PcmSpool::kPieceBytes) {
        const QString folder = PcmSpool::folder();
        QDir().mkpath(folder);
        const QByteArray path =
            QFile::encodeName(folder + QStringLiteral("/anchor-%1.pcm").arg(msbc ? "msbc" : "sbc"));
        m_fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
        if (m_fd < 0)
            std::fprintf(stderr, "cannot write %s: %s\n", path.constData(), std::strerror(errno));
    }
    ~SbcDirectRecorded() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SbcDirectRecorded(const SbcDirectRecorded&) = delete;
    SbcDirectRecorded& operator=(const SbcDirectRecorded&) = delete;
    void run() {
        m_decode.run([this](const char* pcm, size_t size) { record(pcm, size); });
    }

private:
    void record(const char* pcm, size_t size) {
        while (size > 0) {
            const size_t take = std::min(m_piece.size() - m_fill, size);
            std::memcpy(m_piece.data() + m_fill, pcm, take);
            m_fill += take;
            pcm += take;
            size -= take;
            if (m_fill == m_piece.size()) {
                if (m_fd >= 0 && ::write(m_fd, m_piece.data(), m_fill) < 0)
                    std::fprintf(stderr, "write: %s\n", std::strerror(errno));
                m_fill = 0;
            }
        }
    }

    SbcDirect m_decode;
    std::vector<char> m_piece;
    size_t m_fill = 0;
    int m_fd = -1;
};

class SbcChain {
public:
    explicit SbcChain(bool msbc) : m_frames(encodedFrames(msbc)) {
        m_source.setCallback(&m_chain.callback);
        m_source.start();
    }
    ~SbcChain() { m_source.stop(); }
    // The source streams one recording of the whole run to disk, as in a meeting.
    void run() {
        for (const QByteArray& frame : m_frames)
            m_source.onSbcData(frame);
    }

private:
    std::vector<QByteArray> m_frames;
    Chain m_chain;
    RowDataRecordDevice m_source;
};

constexpr int kLoopbackBlockFrames = 480; // 10 ms at 48 kHz

/// One hand-over of `kFrames` 10 ms blocks of 48 kHz stereo float, as the capture worker sends.
QByteArray loopbackHandOver() {
    const int frames = kFrames * kLoopbackBlockFrames;
    QByteArray bytes(frames * 2 * static_cast<int>(sizeof(float)), '\0');
    auto* out = reinterpret_cast<float*>(bytes.data());
    for (int i = 0; i < frames; ++i)
        out[2 * i] = out[2 * i + 1] =
            0.4f * static_cast<float>(std::sin(2 * M_PI * 440 * i / 48000.0));
    return bytes;
}

/// The chain's converter and channel count, one stream for the run, fed the capture's
/// hand-overs and down-mixed to 16-bit mono the way the chain does, without the chain.
class ResampleDirect {
public:
    explicit ResampleDirect(bool)
        : m_handOver(loopbackHandOver()),
          m_converter(
              src_new(LoopbackResampler::kConverter, LoopbackResampler::kChannels, &m_error)),
          m_out(4096 * LoopbackResampler::kChannels) {
        if (!m_converter)
            std::fprintf(stderr, "libsamplerate: %s\n", src_strerror(m_error));
    }
    ~ResampleDirect() {
        if (m_converter)
            src_delete(m_converter);
    }
    void run() {
        if (!m_converter)
            return;
        const auto* in = reinterpret_cast<const float*>(m_handOver.constData());
        long left = m_handOver.size() / long(sizeof(float)) / LoopbackResampler::kChannels;
        m_pcm.resize(0);
        while (left > 0) {
            SRC_DATA data{};
            data.data_in = in;
            data.input_frames = left;
            data.data_out = m_out.data();
            data.output_frames = long(m_out.size()) / LoopbackResampler::kChannels;
            data.src_ratio = double(LoopbackResampler::kOutputRate) / 48000.0;
            if (src_process(m_converter, &data) != 0)
                break;
            const int at = m_pcm.size();
            m_pcm.resize(at + int(data.output_frames_gen) * 2);
            char* to = m_pcm.data() + at;
            for (long i = 0; i < data.output_frames_gen; ++i)
                qToLittleEndian<qint16>(LoopbackResampler::downmix(m_out[2 * i], m_out[2 * i + 1]),
                                        to + 2 * i);
            in += data.input_frames_used * LoopbackResampler::kChannels;
            left -= data.input_frames_used;
        }
        benchmark::DoNotOptimize(m_pcm.constData());
    }

private:
    QByteArray m_handOver;
    int m_error = 0;
    SRC_STATE* m_converter;
    std::vector<float> m_out;
    QByteArray m_pcm;
};

class ResampleChain {
public:
    explicit ResampleChain(bool) : m_callback(m_chain.head, nullptr, nullptr) {
        m_speaker.setCallback(&m_callback);
        m_speaker.onInit(WaveFormat{2, 48000});
        // One capture run and one recording for the whole run, as in a meeting.
        m_speaker.start();
    }
    ~ResampleChain() { m_speaker.stop(); }
    void run() { m_speaker.SavePcmData(m_handOver); }

private:
    Chain m_chain;
    SpeakerCallback m_callback;
    AudioSpeaker m_speaker{nullptr};
    QByteArray m_handOver = loopbackHandOver();
};

template <class Side> void measure(benchmark::State& state, bool msbc, int pcmPerFrame) {
    Side side(msbc);
    for (auto _ : state)
        side.run();
    setCounters(state, pcmPerFrame);
}

void BM_SbcDirect(benchmark::State& state) {
    measure<SbcDirect>(state, false, 256);
}
void BM_SbcChain(benchmark::State& state) {
    measure<SbcChain>(state, false, 256);
}
void BM_MsbcDirect(benchmark::State& state) {
    measure<SbcDirect>(state, true, 240);
}
void BM_MsbcChain(benchmark::State& state) {
    measure<SbcChain>(state, true, 240);
}
void BM_SbcDirectRecorded(benchmark::State& state) {
    measure<SbcDirectRecorded>(state, false, 256);
}
void BM_MsbcDirectRecorded(benchmark::State& state) {
    measure<SbcDirectRecorded>(state, true, 240);
}
void BM_ResampleDirect(benchmark::State& state) {
    measure<ResampleDirect>(state, false, 320);
}
void BM_ResampleChain(benchmark::State& state) {
    measure<ResampleChain>(state, false, 320);
}

BENCHMARK(BM_SbcDirect)->MeasureProcessCPUTime();
BENCHMARK(BM_SbcChain)->MeasureProcessCPUTime();
BENCHMARK(BM_MsbcDirect)->MeasureProcessCPUTime();
BENCHMARK(BM_MsbcChain)->MeasureProcessCPUTime();
BENCHMARK(BM_SbcDirectRecorded)->MeasureProcessCPUTime();
BENCHMARK(BM_MsbcDirectRecorded)->MeasureProcessCPUTime();
BENCHMARK(BM_ResampleDirect)->MeasureProcessCPUTime();
BENCHMARK(BM_ResampleChain)->MeasureProcessCPUTime();

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

template <class Side> double cpuFor(Side& side, int runs) {
    const double start = cpuSeconds();
    for (int i = 0; i < runs; ++i)
        side.run();
    return cpuSeconds() - start;
}

/// One anchor of a leg: its name on the report, the goal of the chain's speed over it.
struct Anchor {
    const char* name;
    const char* goal;
};

/// Each round runs the chain and every anchor of the leg back to back (about 0.1 s of CPU each,
/// the first of them changing every round), so the machine's load falls on all alike; one
/// stream per side lasts all the rounds. Prints, per anchor, the minimum and the median of the
/// chain's per-round speed over it.
template <class Chained, class... Anchors>
void interleavedRounds(const char* leg, const std::vector<Anchor>& names, bool msbc, int rounds) {
    Chained chained(msbc);
    // Each side holds a decoder and a file of its own: made in place, never copied.
    std::tuple<std::unique_ptr<Anchors>...> anchors{std::make_unique<Anchors>(msbc)...};
    constexpr size_t count = sizeof...(Anchors);
    int runs = 1;
    while (cpuFor(*std::get<0>(anchors), runs) < 0.1)
        runs *= 2;
    std::vector<std::function<double()>> sides{[&] { return cpuFor(chained, runs); }};
    std::apply([&](auto&... side) { (sides.push_back([&] { return cpuFor(*side, runs); }), ...); },
               anchors);
    std::vector<std::vector<double>> speeds(count);
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> seconds(sides.size());
        for (size_t i = 0; i < sides.size(); ++i) {
            const size_t side = (size_t(round) + i) % sides.size();
            seconds[side] = sides[side]();
        }
        for (size_t a = 0; a < count; ++a)
            speeds[a].push_back(seconds[0] > 0 ? seconds[a + 1] / seconds[0] : 0);
    }
    for (size_t a = 0; a < count && a < names.size(); ++a)
        std::printf("%s chain (1 thread) over %s (1 thread): speed min %.2f median %.2f over %d "
                    "interleaved rounds of %d x %d frames%s\n",
                    leg, names[a].name, *std::min_element(speeds[a].begin(), speeds[a].end()),
                    roundfigures::median(speeds[a]), rounds, runs, kFrames, names[a].goal);
}

/// The console report, plus each leg's frames a second against what one device produces.
class MarginReporter : public benchfigures::FigureReporter {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [leg, deviceRate] : deviceRates()) {
            for (const char* kind : {"Direct", "DirectRecorded", "Chain"}) {
                const std::string name = "BM_" + leg + kind;
                if (rate(name) > 0)
                    std::printf("%-18s %12.0f frames/s, real-time margin %8.0fx one device\n",
                                name.c_str(), rate(name), rate(name) / deviceRate);
            }
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::OffLevel);
    int rounds = 15;
    std::vector<char*> args = roundfigures::takeRounds(argc, argv, rounds, 1);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    // The recordings are the bench's own: not under the user's data root.
    QTemporaryDir recordings;
    if (!recordings.isValid()) {
        std::fprintf(stderr, "no temporary folder for the recordings\n");
        return 1;
    }
    PcmSpool::setFolder(recordings.filePath(QStringLiteral("stream")));
    MarginReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The chain writes its recording as it goes: the second anchor does the same file work.
    const std::vector<Anchor> sbcAnchors{
        {"bare libsbc", ""},
        {"libsbc writing the same bytes in the same 64 KiB pieces to a file of the same folder",
         " (goal >= 0.90)"}};
    interleavedRounds<SbcChain, SbcDirect, SbcDirectRecorded>("Sbc", sbcAnchors, false, rounds);
    interleavedRounds<SbcChain, SbcDirect, SbcDirectRecorded>("Msbc", sbcAnchors, true, rounds);
    interleavedRounds<ResampleChain, ResampleDirect>(
        "Resample", {{"libsamplerate alone (same converter, 2 channels, 1 stream)", ""}}, false,
        rounds);
    benchmark::Shutdown();
    return 0;
}
