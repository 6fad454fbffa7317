// The meeting's two chains fed at once: 48 kHz stereo float packets through the loopback
// conversion and its callback, 16 kHz microphone chunks through the record callback, each into
// an engine that drops the audio and a transcript handler; the anchor is libsamplerate alone
// with the same converter on the same packets, on one thread. Then whole meetings of 10 and 60
// minutes, captured (both streams to disk as they arrive) and saved (transcript, mix, WAV),
// with the process's peak memory of each; the rounds interleave and the figures end with
// min / median ratio lines.
#include "QsLog.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/businessLogic/workflow/AsrHandler.h"
#include "logic/businessLogic/workflow/RecordCallbackAdapter.h"
#include "logic/businessLogic/workflow/RecordWorkHandler.h"
#include "logic/businessLogic/workflow/chating/ChatImp.h"
#include "logic/businessLogic/workflow/device/AudioRecord.h"
#include "logic/businessLogic/workflow/device/PcmSpool.h"
#include "logic/businessLogic/workflow/device/RecordDeviceAdapter.h"
#include "logic/businessLogic/workflow/device/speaker/AudioSpeaker.h"
#include "logic/businessLogic/workflow/device/speaker/LoopbackResampler.h"
#include "logic/businessLogic/workflow/device/speaker/SpeakerCallback.h"
#include "logic/businessLogic/workflow/device/speaker/SpeakerWorkHandler.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPacketFrames = 480;  // 10 ms at 48 kHz
constexpr int kMicChunkBytes = 640; // 20 ms at 16 kHz

/// An engine that takes the audio and says nothing.
class NullEngine : public IAsrEngine {
public:
    NullEngine() : IAsrEngine(QString(), 0) {}
    void open() override {}
    void start() override {}
    void stop() override {}
    void clean() override {}
    void sendAudio(QByteArray pcm) override { bytes += pcm.size(); }
    QString getContent() override { return {}; }
    void OnTextMessageReceived(QString) override {}
    QString engineName() override { return QStringLiteral("null"); }
    qint64 bytes = 0;
};

/// head -> speech node over a null engine -> chat node.
struct Chain {
    explicit Chain(QSharedPointer<IWorkHandle> headHandler, const QString& role)
        : engine(new NullEngine), chat(new ChatImp(role)) {
        head = AsynWorkNodePointer::create(QStringLiteral("head"), headHandler);
        auto asr = AsynWorkNodePointer::create(QStringLiteral("Node ASR"),
                                               QSharedPointer<AsrHandler>::create(engine));
        head->addNextNode(asr);
        asr->addNextNode(QSharedPointer<WorkNode>::create(QStringLiteral("chat"), chat));
    }
    QSharedPointer<NullEngine> engine;
    QSharedPointer<ChatImp> chat;
    AsynWorkNodePointer head;
};

QByteArray floatPacket(long firstFrame) {
    QByteArray packet(kPacketFrames * 2 * int(sizeof(float)), '\0');
    auto* samples = reinterpret_cast<float*>(packet.data());
    for (int i = 0; i < kPacketFrames; ++i)
        samples[2 * i] = samples[2 * i + 1] = float(std::sin((firstFrame + i) * 0.05) * 0.5);
    return packet;
}

/// Peak resident memory since the last reset, in KiB.
long peakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

/// Starts a new peak: the kernel's high-water mark of resident memory is set to the current one.
bool resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

/// CPU seconds the calling thread has used: the work's own cost on a machine others load too.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Rounds {
    std::vector<double> chainSpeed;     // audio seconds per wall second, both chains at once
    std::vector<double> chainCpuSpeed;  // audio seconds per CPU second of both chains together
    std::vector<double> vsAnchor;       // loopback chain CPU time / anchor CPU time, same packets
    std::vector<double> peak10, peak60; // MiB
    std::vector<double> save60Speed;    // meeting seconds per second of save
    double snrDb = 0;
    bool peakReset = true;
};
Rounds& rounds() {
    static Rounds r;
    return r;
}

void bothChainsAtOnce(benchmark::State& state) {
    const int seconds = int(state.range(0));
    DeviceContext context;
    AudioSpeaker speaker(&context);
    speaker.onInit(WaveFormat{2, 48000});
    Chain others(QSharedPointer<SpeakerWorkHandler>::create(&speaker), QStringLiteral("Others"));
    SpeakerCallback speakerCallback(others.head, others.chat, &context);
    speaker.setCallback(&speakerCallback);

    RecordDeviceAdapter adapter(&context);
    Chain me(QSharedPointer<RecordWorkHandler>::create(&adapter), QStringLiteral("Me"));
    RecordCallbackAdapter micCallback(me.head, &context);
    micCallback.setRecordStatus(me.chat);

    const int packets = seconds * 100;
    std::vector<QByteArray> loopback;
    for (int p = 0; p < packets; ++p)
        loopback.push_back(floatPacket(long(p) * kPacketFrames));
    const QByteArray micChunk(kMicChunkBytes, '\x11');

    for (auto _ : state) {
        double micSecs = 0;
        const auto w0 = Clock::now();
        std::thread micThread([&] {
            const double c0 = threadCpuSeconds();
            for (int c = 0; c < seconds * 50; ++c)
                micCallback.onData(&micChunk);
            micSecs = threadCpuSeconds() - c0;
        });
        const double c0 = threadCpuSeconds();
        for (const QByteArray& packet : loopback)
            speaker.SavePcmData(packet);
        const double speakerSecs = threadCpuSeconds() - c0;
        micThread.join();
        const double wall = std::chrono::duration<double>(Clock::now() - w0).count();

        // The anchor: libsamplerate alone, the same converter, one stream over the same packets.
        int error = 0;
        SRC_STATE* src = src_new(LoopbackResampler::kConverter, 2, &error);
        std::vector<float> out(kPacketFrames * 2);
        const double p0 = threadCpuSeconds();
        for (const QByteArray& packet : loopback) {
            SRC_DATA data{};
            data.data_in = reinterpret_cast<const float*>(packet.constData());
            data.input_frames = kPacketFrames;
            data.data_out = out.data();
            data.output_frames = kPacketFrames;
            data.src_ratio = 16000.0 / 48000.0;
            src_process(src, &data);
        }
        const double peerSecs = threadCpuSeconds() - p0;
        src_delete(src);
        speaker.start(); // a fresh recording stream for the next round
        rounds().chainSpeed.push_back(seconds / wall);
        rounds().chainCpuSpeed.push_back(seconds / (speakerSecs + micSecs));
        rounds().vsAnchor.push_back(speakerSecs / peerSecs);
        state.counters["both_chains_x_real_time"] = seconds / wall;
        state.counters["both_chains_x_cpu_time"] = seconds / (speakerSecs + micSecs);
        state.counters["speaker_x_real_time"] = seconds / speakerSecs;
        state.counters["mic_x_real_time"] = micSecs > 0 ? seconds / micSecs : 0;
        state.counters["loopback_vs_src_process"] = speakerSecs / peerSecs;
    }
}

/// A meeting of `minutes`: both streams captured as the program captures them (the loopback
/// through its conversion, the microphone through its capture device), a line every 5 seconds
/// on each side, then the save steps. Gives the peak memory in MiB.
double oneMeeting(int minutes, double* saveSpeed) {
    rounds().peakReset = resetPeak() && rounds().peakReset;
    const int seconds = minutes * 60;
    AudioSpeaker speaker(nullptr);
    speaker.onInit(WaveFormat{2, 48000});
    speaker.start();
    AudioRecord mic(nullptr);
    mic.restartRecording();
    // One hand-over of the capture: 100 packets, a second of sound, repeated.
    QByteArray second;
    for (int p = 0; p < 100; ++p)
        second += floatPacket(long(p) * kPacketFrames);
    const QByteArray micSecond(32000, '\x01');
    SaveThread::Meeting meeting;
    meeting.chatEnable = true;
    for (int s = 0; s < seconds; ++s) {
        speaker.SavePcmData(second);
        mic.writeData(micSecond.constData(), micSecond.size());
        if (s % 5 == 0) {
            meeting.recordLines.append(
                {QStringLiteral("Me"), s, QStringLiteral("句子 %1").arg(s), {}});
            meeting.speakerLines.append(
                {QStringLiteral("Others"), s, QStringLiteral("line %1").arg(s), {}});
        }
    }
    speaker.onCaptureEnded();
    meeting.micPcm = mic.recording();
    meeting.speakerPcm = speaker.recording();
    if (meeting.micPcm->size() != qint64(seconds) * 32000 ||
        std::abs(meeting.speakerPcm->size() - qint64(seconds) * 32000) > 64)
        std::fprintf(stderr, "meeting of %d min: streams of %lld and %lld bytes, not a meeting\n",
                     minutes, static_cast<long long>(meeting.micPcm->size()),
                     static_cast<long long>(meeting.speakerPcm->size()));
    const auto t0 = Clock::now();
    QString json;
    QString wav;
    SpeakerFuncImpl::saveAllChatList(meeting, json);
    SpeakerFuncImpl::mix2PcmsToStereo(meeting, wav);
    *saveSpeed = seconds / std::chrono::duration<double>(Clock::now() - t0).count();
    QFile::remove(wav);
    return peakKiB() / 1024.0;
}

void meetingMemory(benchmark::State& state) {
    for (auto _ : state) {
        double speed = 0;
        rounds().peak10.push_back(oneMeeting(10, &speed));
        rounds().peak60.push_back(oneMeeting(60, &speed));
        rounds().save60Speed.push_back(speed);
        state.counters["peak_10min_MiB"] = rounds().peak10.back();
        state.counters["peak_60min_MiB"] = rounds().peak60.back();
        state.counters["save_60min_x_real_time"] = speed;
    }
}

/// The converter's quality as the recognisers get it: a 1 kHz tone through the conversion.
double toneSnrDb() {
    AudioSpeaker speaker(nullptr);
    speaker.onInit(WaveFormat{2, 48000});
    speaker.start();
    for (int c = 0; c < 3; ++c) {
        QByteArray chunk(48000 * 2 * int(sizeof(float)), '\0');
        auto* f = reinterpret_cast<float*>(chunk.data());
        for (int i = 0; i < 48000; ++i)
            f[2 * i] = f[2 * i + 1] =
                float(0.5 * std::sin(2 * M_PI * 1000 * (c * 48000 + i) / 48000.0));
        speaker.SavePcmData(chunk);
    }
    speaker.onCaptureEnded();
    const QByteArray pcm = speaker.recording()->readAll();
    std::vector<double> x(size_t(pcm.size() / 2));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
    const double w = 2 * M_PI * 1000 / 16000.0;
    const size_t from = 2000, to = x.size() - 2000;
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (size_t n = from; n < to; ++n) {
        ss += std::sin(w * n) * std::sin(w * n);
        sc += std::sin(w * n) * std::cos(w * n);
        cc += std::cos(w * n) * std::cos(w * n);
        xs += x[n] * std::sin(w * n);
        xc += x[n] * std::cos(w * n);
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    double signal = 0, noise = 0;
    for (size_t n = from; n < to; ++n) {
        const double fit = a * std::sin(w * n) + b * std::cos(w * n);
        signal += fit * fit;
        noise += (x[n] - fit) * (x[n] - fit);
    }
    return 10 * std::log10(signal / noise);
}

double minOf(std::vector<double> v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}
double medianOf(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void printRatios() {
    const Rounds& r = rounds();
    const std::string converter = LoopbackResampler::converterName().toStdString();
    std::printf(
        "\nmeeting_chain: %zu chain rounds, %zu meeting rounds (10 and 60 min interleaved)\n",
        r.chainSpeed.size(), r.peak60.size());
    std::printf("ratio chain speed, both chains at once (2 threads) vs real time: min %.1fx / "
                "median %.1fx wall clock; min %.1fx / median %.1fx of their CPU time together "
                "(goal >= 100x)\n",
                minOf(r.chainSpeed), medianOf(r.chainSpeed), minOf(r.chainCpuSpeed),
                medianOf(r.chainCpuSpeed));
    std::printf("ratio loopback chain (1 thread) vs anchor libsamplerate src_process, %s, "
                "1 thread: min %.2f / median %.2f (CPU time, lower is faster)\n",
                converter.c_str(), minOf(r.vsAnchor), medianOf(r.vsAnchor));
    std::vector<double> growth;
    for (size_t i = 0; i < std::min(r.peak10.size(), r.peak60.size()); ++i)
        growth.push_back(r.peak60[i] / r.peak10[i]);
    std::printf("peak memory, 10-min meeting: min %.1f / median %.1f MiB; 60-min meeting: min %.1f "
                "/ median %.1f MiB (goal < 64 MB)%s\n",
                minOf(r.peak10), medianOf(r.peak10), minOf(r.peak60), medianOf(r.peak60),
                r.peakReset ? ""
                            : " [peak not reset between meetings: /proc/self/clear_refs refused]");
    std::printf("ratio peak memory 60-min vs anchor 10-min meeting (1 thread each): min %.2f / "
                "median %.2f (goal <= 1.2)\n",
                minOf(growth), medianOf(growth));
    std::printf("save of a 60-min meeting (transcript, mix, WAV; 1 thread): min %.0fx / median "
                "%.0fx real time\n",
                minOf(r.save60Speed), medianOf(r.save60Speed));
    std::printf("recognition input quality, %s: 1 kHz tone at -6 dBFS, SNR %.1f dB\n",
                converter.c_str(), r.snrDb);
}

} // namespace

// The meetings first: the chain rounds' packets would stay in the heap and lift every peak.
BENCHMARK(meetingMemory)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(bothChainsAtOnce)->Arg(60)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QTemporaryDir root;
    qputenv("XDG_DATA_HOME", root.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::FatalLevel);
    Configurations::get()->appConfig.defaultRecordPath = root.path() + QStringLiteral("/record");
    PcmSpool::setFolder(root.path() + QStringLiteral("/stream"));
    rounds().snrDb = toneSnrDb();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    return 0;
}
