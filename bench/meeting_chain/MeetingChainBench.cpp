// The meeting's two chains fed at once: 48 kHz stereo float packets through the loopback
// conversion and its callback, 16 kHz microphone chunks through the record callback, each into
// an engine that drops the audio and a transcript handler. Then the save steps of a one-hour
// meeting (transcript, mix, WAV), with their time and the process's peak memory.
#include "QsLog.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/businessLogic/workflow/AsrHandler.h"
#include "logic/businessLogic/workflow/RecordCallbackAdapter.h"
#include "logic/businessLogic/workflow/RecordWorkHandler.h"
#include "logic/businessLogic/workflow/chating/ChatImp.h"
#include "logic/businessLogic/workflow/device/RecordDeviceAdapter.h"
#include "logic/businessLogic/workflow/device/speaker/AudioSpeaker.h"
#include "logic/businessLogic/workflow/device/speaker/SpeakerCallback.h"
#include "logic/businessLogic/workflow/device/speaker/SpeakerWorkHandler.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <chrono>
#include <cmath>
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

    double speakerSecs = 0, micSecs = 0, peerSecs = 0;
    for (auto _ : state) {
        std::thread micThread([&] {
            const auto t0 = Clock::now();
            for (int c = 0; c < seconds * 50; ++c)
                micCallback.onData(&micChunk);
            micSecs += std::chrono::duration<double>(Clock::now() - t0).count();
        });
        const auto t0 = Clock::now();
        for (const QByteArray& packet : loopback)
            speaker.SavePcmData(packet);
        speakerSecs += std::chrono::duration<double>(Clock::now() - t0).count();
        micThread.join();

        // libsamplerate alone on the same packets.
        int error = 0;
        SRC_STATE* src = src_new(SRC_SINC_FASTEST, 2, &error);
        std::vector<float> out(kPacketFrames * 2);
        const auto p0 = Clock::now();
        for (const QByteArray& packet : loopback) {
            SRC_DATA data{};
            data.data_in = reinterpret_cast<const float*>(packet.constData());
            data.input_frames = kPacketFrames;
            data.data_out = out.data();
            data.output_frames = kPacketFrames;
            data.src_ratio = 16000.0 / 48000.0;
            src_process(src, &data);
        }
        peerSecs += std::chrono::duration<double>(Clock::now() - p0).count();
        src_delete(src);
        speaker.recordData.clear();
    }
    const double n = double(state.iterations());
    state.counters["speaker_audio_s_per_s"] = speakerSecs > 0 ? seconds * n / speakerSecs : 0;
    state.counters["mic_audio_s_per_s"] = micSecs > 0 ? seconds * n / micSecs : 0;
    state.counters["loopback_vs_src_process"] = peerSecs > 0 ? speakerSecs / peerSecs : 0;
}

void saveOneHourMeeting(benchmark::State& state) {
    RecordDeviceAdapter adapter(nullptr);
    auto head = AsynWorkNodePointer::create(QStringLiteral("Node Start&Device"),
                                            QSharedPointer<RecordWorkHandler>::create(&adapter));
    DeviceContext context;
    adapter.setContext(&context);
    SpeakerFuncImpl func(head, AsynWorkNodePointer());
    SpeakerFuncImpl::setStorageUpload([](const QString&, const QByteArray&) { return QString(); });

    SaveThread::Meeting meeting;
    meeting.chatEnable = true;
    meeting.micPcm = QByteArray(3600 * 32000, '\x01');
    meeting.speakerPcm = QByteArray(3600 * 32000, '\x02');
    for (int i = 0; i < 3600; i += 5) {
        meeting.recordLines.append({QStringLiteral("Me"), i, QStringLiteral("句子 %1").arg(i), {}});
        meeting.speakerLines.append(
            {QStringLiteral("Others"), i, QStringLiteral("line %1").arg(i), {}});
    }
    const long before = peakKiB();
    for (auto _ : state) {
        QString json;
        QString wav;
        func.saveAllChatList(meeting, json);
        func.mix2PcmsToStereo(meeting, meeting.micPcm, meeting.speakerPcm, wav);
        state.PauseTiming();
        QFile::remove(wav);
        state.ResumeTiming();
    }
    state.counters["duration_s"] = meeting.duration;
    state.counters["peak_MiB"] = peakKiB() / 1024.0;
    state.counters["peak_growth_MiB"] = (peakKiB() - before) / 1024.0;
}

} // namespace

BENCHMARK(bothChainsAtOnce)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(saveOneHourMeeting)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QTemporaryDir root;
    qputenv("XDG_DATA_HOME", root.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::FatalLevel);
    Configurations::get()->appConfig.defaultRecordPath = root.path() + QStringLiteral("/record");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
