/*
 * Runs AudioSpeaker's capture worker end to end with a scripted loopback source supplied through
 * the source factory. It checks how packets are batched into hand-overs, how silent packets, read
 * errors, failed set-up and stalls are handled, and how repeated runs behave. RunWatch connects
 * straight to the worker's signals on the worker thread, so it records each hand-over as it is
 * emitted, and it tracks when the worker and thread are destroyed to know a run is over. Each
 * capture test calls initialize, watch, start, waits on the script, calls stop and waits until the
 * run is gone. watch comes after initialize because it asserts that worker and thread exist. The
 * last tests cover the speaker callback feeding a work-node chain, the head handler driving a
 * device, and an optional real loopback through a private sound server.
 */
#include "ScriptedLoopbackSource.h"

#include "device/DeviceContext.h"
#include "logic/businessLogic/workflow/IRecordStatus.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/businessLogic/workflow/device/speaker/AudioSpeaker.h"
#include "logic/businessLogic/workflow/device/speaker/ISpeakerCallback.h"
#include "logic/businessLogic/workflow/device/speaker/SpeakerCallback.h"
#include "logic/businessLogic/workflow/device/speaker/SpeakerWorkHandler.h"
#include "support/LogCapture.h"
#include "support/PrivateSoundServer.h"
#include "support/TestSupport.h"
#include "util/MediaHelper.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <mutex>

using speakertest::Script;
using speakertest::Step;

namespace {

// Stores a copy of each chunk, because onData receives only a pointer, and can report each stored
// copy to an optional observer.
class Collector : public ISpeakerCallback {
public:
    void onData(const QByteArray* data) override {
        chunks << QByteArray(*data);
        // The observer gets the stored copy; the tone test uses it to track the loudest chunk as
        // chunks arrive.
        if (onChunk)
            onChunk(chunks.last());
    }
    QList<QByteArray> chunks;
    std::function<void(const QByteArray&)> onChunk;
};

/// Watches one run: its hand-overs as the worker emits them, and the end of worker and thread.
struct RunWatch {
    // Guards handOvers and initReady: the signal lambdas write them on the worker thread while the
    // test thread reads them.
    std::mutex mutex;
    QList<QByteArray> handOvers;
    bool initReady = false;
    // Atomic because the destroyed handlers run on whichever thread destroys the worker or its
    // thread.
    std::atomic<bool> workerGone{false};
    std::atomic<bool> threadGone{false};

    void watch(AudioSpeaker& speaker) {
        SpeakService* worker = speaker.worker();
        QThread* thread = speaker.workerThread();
        ASSERT_TRUE(worker && thread);
        // A direct connection with the worker as context runs the lambda on the worker thread at
        // the moment of emission, so every hand-over is seen in emission order, independent of the
        // speaker's own delivery.
        QObject::connect(
            worker, &SpeakService::resultReady, worker,
            [this](const QByteArray& bytes) {
                std::lock_guard<std::mutex> lock(mutex);
                handOvers << bytes;
            },
            Qt::DirectConnection);
        QObject::connect(
            worker, &SpeakService::initReady, worker,
            [this](WaveFormat) {
                std::lock_guard<std::mutex> lock(mutex);
                initReady = true;
            },
            Qt::DirectConnection);
        // With no context object these run in the thread that emits destroyed, which is why the
        // flags are atomic.
        QObject::connect(worker, &QObject::destroyed, [this] { workerGone = true; });
        QObject::connect(thread, &QObject::destroyed, [this] { threadGone = true; });
    }
    // Each stereo float frame is 8 bytes (2 channels of 4 bytes). For example, a hand-over of 100
    // packets of 480 frames is 384000 bytes, and 384000 / (480 * 8) = 100.
    QList<int> packetCounts(int framesPerPacket) {
        std::lock_guard<std::mutex> lock(mutex);
        QList<int> counts;
        for (const QByteArray& bytes : handOvers)
            counts << bytes.size() / (framesPerPacket * 8);
        return counts;
    }
    QByteArray joined() {
        std::lock_guard<std::mutex> lock(mutex);
        return handOvers.join();
    }
    // A run counts as ended only once both the worker and its thread have been destroyed.
    bool gone() const { return workerGone && threadGone; }
};

/// The bytes of `frames` frames as the scripted source plays them from frame `first` on.
QByteArray played(long first, long frames) {
    // Builds the ramp the scripted source produces for Float steps, with both channels set to
    // valueOf of the absolute frame number, so joined hand-overs can be compared byte for byte.
    QByteArray bytes(static_cast<int>(frames * 8), '\0');
    auto* out = reinterpret_cast<float*>(bytes.data());
    for (long i = 0; i < frames; ++i)
        out[2 * i] = out[2 * i + 1] = Script::valueOf(first + i);
    return bytes;
}

// Each step is a float packet of 480 frames, which is 10 ms at the script's default 48 kHz.
std::vector<Step> packets(int count, int frames = 480) {
    return std::vector<Step>(static_cast<size_t>(count), Step{Step::Float, frames});
}

// Every source the factory makes shares one Script, so served, opens and closes accumulate across
// all runs of the speaker.
void useScript(AudioSpeaker& speaker, const std::shared_ptr<Script>& script) {
    speaker.setSourceFactory(
        [script] { return std::make_unique<speakertest::ScriptedLoopbackSource>(script); });
}

// With 250 packets, the worker hands over after packets 100 and 200, and the remaining 50 are
// handed over when it stops.
TEST(LoopbackCaptureTest, HandsOverEveryHundredPacketsAndTheRestAtStop) {
    auto& log = testsupport::LogCapture::instance();
    log.clear();
    auto script = std::make_shared<Script>();
    script->steps = packets(250);
    AudioSpeaker speaker(nullptr);
    useScript(speaker, script);
    Collector callback;
    speaker.setCallback(&callback);
    RunWatch run;
    EXPECT_EQ(speaker.initialize(), 0);
    run.watch(speaker);
    speaker.start();
    // Stop only after all 250 packets are served; an earlier stop would leave a smaller remainder
    // than 50.
    ASSERT_TRUE(testsupport::waitUntil([&] { return script->served == 250; }));
    speaker.stop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return run.gone(); }));
    EXPECT_EQ(run.packetCounts(480), QList<int>({100, 100, 50}));
    EXPECT_EQ(run.joined(), played(0, 250 * 480)) << "every frame, in order";
    EXPECT_EQ(speaker.format().sampleRate, 48000);
    // 250 packets of 10 ms at 48 kHz, converted and flushed: 2.5 s at 16 kHz.
    EXPECT_NEAR(speaker.recording()->size() / 2, 40000, 2);
    // The callback sees exactly the converted recording, chunk after chunk.
    EXPECT_EQ(callback.chunks.join(), speaker.recording()->readAll());
    // A run logs each stage exactly once at debug level.
    for (const char* line :
         {"SpeakService::SpeakService", "SpeakService::doWork()", "编码格式为IEEE浮点",
          "nSamplesPerSec  :  48000", "is ok!", "AudioSpeaker start", "nAudio Capture begin...",
          "SpeakService::onCapture() is over!!!!!!", "AudioSpeaker stop", "nAudio Capture Done.",
          "QTread SpeakService will terminate."})
        EXPECT_EQ(log.matching(line, QsLogging::DebugLevel).size(), 1) << line;
    // The source is closed at least once at the end of the run.
    EXPECT_GE(script->closes, 1);
}

// A silent packet is handed over as zero bytes of the packet's length, and the source's frame
// counter still advances by its length.
TEST(LoopbackCaptureTest, ASilentPacketCountsAsZerosOfItsLength) {
    auto script = std::make_shared<Script>();
    script->steps = {{Step::Float, 480}, {Step::Silent, 480}, {Step::Float, 240}};
    AudioSpeaker speaker(nullptr);
    useScript(speaker, script);
    RunWatch run;
    speaker.initialize();
    run.watch(speaker);
    speaker.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return script->served == 3; }));
    speaker.stop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return run.gone(); }));
    // The third packet starts at frame 960 because the silent packet moved the source's counter
    // from 480 to 960.
    const QByteArray expected = played(0, 480) + QByteArray(480 * 8, '\0') + played(960, 240);
    EXPECT_EQ(run.joined(), expected);
}

// Each failing open step logs its own line. A mono format and a non-float format are both rejected
// under the same line.
TEST(LoopbackCaptureTest, AFailedSetUpLeavesTheCaptureOffAndTheThreadEnds) {
    const struct {
        LoopbackSource::OpenResult result;
        const char* line;
    } cases[] = {
        {Script::failedAt(LoopbackSource::OpenStep::Server, "no server"), "枚举设备创建失败"},
        {Script::failedAt(LoopbackSource::OpenStep::Device, "no sink"), "声卡设备创建失败"},
        {Script::failedAt(LoopbackSource::OpenStep::Stream, "refused"), "audioclinet 创建失败"},
        {Script::opened(48000, 1), "pwfx 获取失败"},
        {Script::opened(48000, 2, false), "pwfx 获取失败"},
    };
    auto& log = testsupport::LogCapture::instance();
    // The log is cleared per case so each case's line count is exactly one.
    for (const auto& c : cases) {
        log.clear();
        auto script = std::make_shared<Script>();
        script->openResult = c.result;
        script->steps = packets(10);
        AudioSpeaker speaker(nullptr);
        useScript(speaker, script);
        RunWatch run;
        speaker.initialize();
        run.watch(speaker);
        speaker.start();
        // Nothing is ever served here, so the test waits for the error line instead.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return !log.matching("Start recording. error").isEmpty();
        })) << c.line;
        speaker.stop();
        ASSERT_TRUE(testsupport::waitUntil([&] { return run.gone(); })) << c.line;
        EXPECT_EQ(log.matching(c.line, QsLogging::DebugLevel).size(), 1) << c.line;
        // initReady must not be emitted when set-up fails.
        EXPECT_FALSE(run.initReady) << c.line;
        EXPECT_EQ(script->served, 0) << c.line;
        EXPECT_GE(script->closes, 1) << c.line << ": what the set-up made is released";
        EXPECT_TRUE(log.matching("is ok!").isEmpty()) << c.line;
    }
}

// A read error after 150 packets ends the capture loop. The first 100 are handed over at the batch
// boundary and the other 50 when the loop ends, while the Float step after the error is never
// read.
TEST(LoopbackCaptureTest, AReadErrorEndsTheLoopAndDeliversTheRest) {
    auto& log = testsupport::LogCapture::instance();
    log.clear();
    auto script = std::make_shared<Script>();
    script->steps = packets(150);
    script->steps.push_back({Step::Error, 0});
    script->steps.push_back({Step::Float, 480}); // never read
    AudioSpeaker speaker(nullptr);
    useScript(speaker, script);
    RunWatch run;
    speaker.initialize();
    run.watch(speaker);
    speaker.start();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !log.matching("SpeakService::onCapture() is over").isEmpty(); }));
    EXPECT_EQ(log.matching("GetBuffer 失败", QsLogging::DebugLevel).size(), 1);
    EXPECT_EQ(log.matching("the playback device went away").size(), 1);
    EXPECT_EQ(run.packetCounts(480), QList<int>({100, 50}));
    EXPECT_FALSE(run.gone()) << "the worker waits for the stop";
    speaker.stop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return run.gone(); }));
    EXPECT_EQ(script->served, 150);
    // 150 packets of 480 frames at 48 kHz is 1.5 s, which becomes 150 * 160 = 24000 samples at 16
    // kHz.
    EXPECT_NEAR(speaker.recording()->size() / 2, 150 * 160, 2);
}

// A Stall step sleeps the whole read timeout and returns TimedOut without advancing, so the worker
// can only see the stop between reads.
TEST(LoopbackCaptureTest, AStalledSourceEndsSoonAfterTheStop) {
    auto script = std::make_shared<Script>();
    script->steps = {{Step::Float, 480}, {Step::Stall, 0}};
    AudioSpeaker speaker(nullptr);
    useScript(speaker, script);
    RunWatch run;
    speaker.initialize();
    run.watch(speaker);
    speaker.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return script->served == 1; }));
    QElapsedTimer stopped;
    stopped.start();
    speaker.stop();
    // stop only signals the worker and does not wait for it to finish.
    EXPECT_LT(stopped.elapsed(), 100) << "stop returns at once";
    // The wait is generous, but the next check bounds how long the worker may take after the stop.
    ASSERT_TRUE(testsupport::waitUntil([&] { return run.gone(); }, 30000));
    EXPECT_LT(stopped.elapsed(), 2600);
    EXPECT_EQ(run.packetCounts(480), QList<int>({1}));
}

// Three runs on one speaker with an endless supply of 1 ms packets. Each run must capture more
// than 150 packets before it is stopped.
TEST(LoopbackCaptureTest, RunAfterRunLeavesNoWorkerBehind) {
    auto script = std::make_shared<Script>();
    script->endlessFrames = 48; // 1 ms packets, one a millisecond
    AudioSpeaker speaker(nullptr);
    useScript(speaker, script);
    Collector callback;
    speaker.setCallback(&callback);
    RunWatch runs[3];
    for (RunWatch& run : runs) {
        // served is cumulative because all runs share one Script, so each run measures from its
        // own starting count.
        const int before = script->served;
        speaker.initialize();
        run.watch(speaker);
        speaker.start();
        ASSERT_TRUE(testsupport::waitUntil([&] { return script->served > before + 150; }));
        speaker.stop();
        // Pauses between a stop and the next initialize.
        QThread::msleep(100);
    }
    for (RunWatch& run : runs)
        ASSERT_TRUE(testsupport::waitUntil([&] { return run.gone(); }));
    // Once every run has ended, the speaker holds neither a worker nor a thread.
    EXPECT_EQ(speaker.worker(), nullptr);
    EXPECT_EQ(speaker.workerThread(), nullptr);
}

TEST(LoopbackCaptureTest, AStartSoonAfterAStopKeepsCapturing) {
    auto script = std::make_shared<Script>();
    script->endlessFrames = 48;
    AudioSpeaker speaker(nullptr);
    useScript(speaker, script);
    RunWatch first;
    speaker.initialize();
    first.watch(speaker);
    speaker.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return script->served > 150; }));
    speaker.stop();
    QElapsedTimer pause;
    pause.start();
    // Pauses at least 100 ms, through waitUntil, before the next run.
    testsupport::waitUntil([&] { return pause.elapsed() >= 100; });

    RunWatch second;
    speaker.initialize();
    second.watch(speaker);
    speaker.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return first.gone(); }))
        << "the first run ends although the second raised its own flag";
    // Each hand-over in this run carries 48-frame packets, so at least three entries means three
    // hand-overs from the second worker.
    ASSERT_TRUE(testsupport::waitUntil([&] { return second.packetCounts(48).size() >= 3; }))
        << "the second run captures";
    EXPECT_FALSE(second.gone());
    speaker.stop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return second.gone(); }));
}

// Calling initialize while a run is active ends that run's worker and thread, while the new worker
// stays alive until its own stop.
TEST(LoopbackCaptureTest, InitializeDuringARunStopsThatRunFirst) {
    auto script = std::make_shared<Script>();
    script->endlessFrames = 48;
    AudioSpeaker speaker(nullptr);
    useScript(speaker, script);
    RunWatch first;
    speaker.initialize();
    first.watch(speaker);
    speaker.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return script->served > 50; }));
    RunWatch second;
    speaker.initialize();
    second.watch(speaker);
    ASSERT_TRUE(testsupport::waitUntil([&] { return first.gone(); }));
    EXPECT_FALSE(second.gone());
    speaker.stop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return second.gone(); }));
}

/// A volume listener that keeps the levels it is given.
class Levels : public IRecordStatus {
public:
    // Records every level passed to it, in order.
    void recordingVol(int db) override { levels << db; }
    QList<int> levels;
};

/// The speech node's stand-in: keeps a copy of each message's chunk.
class Receiver : public IWorkHandle {
public:
    // Accepts start and stop and ends the chain by returning a null message.
    bool startHandle() override { return true; }
    bool stopHandle() override { return true; }
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override {
        types << data->type;
        // A message without a chunk is recorded as an empty array, which keeps the lists aligned
        // by index.
        chunks << (data->chunk() ? *data->chunk() : QByteArray());
        contexts << data->context;
        return {};
    }
    QList<int> types;
    QList<QByteArray> chunks;
    QList<DeviceContext*> contexts;
};

// The chunk holds 1600 little-endian 16-bit samples alternating between -4000 and 4000, 3200 bytes
// in all.
TEST(LoopbackCaptureTest, TheCallbackHandsEachChunkToTheNextNode) {
    QByteArray chunk(3200, '\0');
    for (int i = 0; i < 1600; ++i)
        qToLittleEndian<qint16>(static_cast<qint16>(i % 2 ? 4000 : -4000), chunk.data() + 2 * i);
    DeviceContext device;
    DeviceContext* context = &device;
    QSharedPointer<WorkNode> head(new WorkNode("Node Start&Speaker", nullptr));
    auto receiver = QSharedPointer<Receiver>::create();
    head->addNextNode(QSharedPointer<WorkNode>(new WorkNode("Node ASR", receiver)));

    SpeakerCallback callback(head, nullptr, context);
    callback.onData(&chunk); // no listener: nothing to tell
    auto levels = QSharedPointer<Levels>::create();
    callback.setRecordStatus(levels);
    callback.onData(&chunk);
    // With the listener removed, the third call again reports no level.
    callback.setRecordStatus(nullptr);
    callback.onData(&chunk);

    // Exactly one level is recorded, from the second call only, and it equals pcmLevelDb of the
    // chunk.
    EXPECT_EQ(levels->levels,
              QList<int>({MediaHelper::pcmLevelDb(chunk.constData(), chunk.size())}));
    EXPECT_EQ(levels->levels.value(0), 72);
    // Every call forwards the chunk to the next node as a Device message, whether or not a
    // listener is set.
    EXPECT_EQ(receiver->types, QList<int>({NodeType_Device, NodeType_Device, NodeType_Device}));
    EXPECT_EQ(receiver->chunks, QList<QByteArray>({chunk, chunk, chunk}));
    // The callback's context is passed on with the message.
    EXPECT_EQ(receiver->contexts.value(0), context);
}

/// Journals start and stop.
class Device : public ISpeakerDevice {
public:
    // Records each call so the test can check their order.
    void start() override { calls << "start"; }
    void stop() override { calls << "stop"; }
    void setCallback(ISpeakerCallback*) override {}
    QStringList calls;
};

// startHandle and stopHandle each forward one call to the device, and messageHandle ends the chain
// with a null result.
TEST(LoopbackCaptureTest, TheHeadHandlerStartsAndStopsTheDevice) {
    Device device;
    SpeakerWorkHandler handler(&device);
    EXPECT_TRUE(handler.startHandle());
    EXPECT_TRUE(handler.stopHandle());
    EXPECT_EQ(device.calls, QStringList({"start", "stop"}));
    QSharedPointer<WorkData> message(new WorkData(nullptr));
    EXPECT_TRUE(handler.messageHandle(message).isNull());
}

/// Stereo 48 kHz 16-bit 1 kHz tone for the player.
QByteArray tone(int seconds) {
    // Four bytes per frame: the same 16-bit sample, with amplitude 12000, is written to the left
    // and right channels.
    QByteArray pcm(seconds * 48000 * 4, '\0');
    for (int i = 0; i < seconds * 48000; ++i) {
        const auto v = static_cast<qint16>(12000 * std::sin(2 * M_PI * 1000 * i / 48000.0));
        qToLittleEndian<qint16>(v, pcm.data() + 4 * i);
        qToLittleEndian<qint16>(v, pcm.data() + 4 * i + 2);
    }
    return pcm;
}

// Optional: a private sound server whose one device is a null sink; what is played into it
// comes back through its monitor.
TEST(LoopbackCaptureTest, ATonePlayedComesBackFromTheMonitor) {
    // The test is skipped when no private server can be started, or when the player cannot be
    // started.
    testsupport::PrivateSoundServer server;
    QString why;
    if (!server.start(&why))
        GTEST_SKIP() << "no private sound server: " << why.toStdString();
    QProcess player;
    // Plays raw 16-bit stereo 48 kHz into the server's null sink; six seconds of tone are written
    // at once.
    player.start(QStringLiteral("pacat"), {"--playback", "--device=pelorin_null", "--format=s16le",
                                           "--rate=48000", "--channels=2", "--raw"});
    if (!player.waitForStarted(5000))
        GTEST_SKIP() << "pacat does not start";
    player.write(tone(6));

    AudioSpeaker speaker(nullptr);
    Collector callback;
    int loudest = 0;
    callback.onChunk = [&](const QByteArray& chunk) {
        loudest = std::max(loudest, MediaHelper::pcmLevelDb(chunk.constData(), chunk.size()));
    };
    speaker.setCallback(&callback);
    RunWatch run;
    speaker.initialize();
    run.watch(speaker);
    speaker.start();
    // Waits up to 10 s for any chunk louder than 60 by pcmLevelDb; the result is checked only
    // after cleanup.
    const bool heard = testsupport::waitUntil([&] { return loudest > 60; }, 10000);
    speaker.stop();
    // The player is killed after capture stops so nothing keeps playing into the sink.
    player.kill();
    player.waitForFinished(5000);
    ASSERT_TRUE(testsupport::waitUntil([&] { return run.gone(); }));
    EXPECT_TRUE(heard) << "chunks: " << callback.chunks.size() << ", loudest " << loudest;
    // The captured format comes from the sink: stereo, at whatever rate the sink uses.
    EXPECT_EQ(speaker.format().channels, 2);
    EXPECT_GT(speaker.format().sampleRate, 0) << "the null sink's own rate";
}

} // namespace
