/*
 * Captures what the default playback device plays and turns it into 16 kHz mono 16-bit PCM. For
 * each run, `AudioSpeaker::initialize` builds a `SpeakService` worker on a new thread and shares
 * an atomic running flag with it. The worker's queued `init` opens the loopback source as stereo
 * float and reports the format. `onCapture`, run on `startCapture`, reads packets into one large
 * buffer, emits it every 100 packets, and ends with a final hand-over and `captureEnded`. On the
 * speaker's thread, each run's chunks pass through that run's own `Conversion`, then into the
 * recording and the callback. `stop` lowers the flag and queues `onStopCapture`, which closes the
 * source and ends the worker's thread.
 */
#include "logic/businessLogic/workflow/device/speaker/AudioSpeaker.h"

#include "logic/businessLogic/workflow/device/PulseLoopbackSource.h"
#include "logic/businessLogic/workflow/device/speaker/ISpeakerCallback.h"
#include "logic/businessLogic/workflow/device/speaker/LoopbackResampler.h"

#include "QsLog.h"

#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

/// 100 ns units, as the capture's timing lines count them.
qint64 referenceTime(qint64 frames, int rate) {
    // For example, 480 frames at 48000 Hz give 480 * 10000000 / 48000 = 100000 units, or 10 ms. A
    // non-positive rate yields 0 instead of a division by zero.
    return rate > 0 ? frames * 10000000 / rate : 0;
}

constexpr int kWaveFormatPcm = 1;
constexpr int kWaveFormatIeeeFloat = 3;

} // namespace

// ---- SpeakService -------------------------------------------------------------------------

SpeakService::SpeakService(std::shared_ptr<std::atomic<bool>> running,
                           std::unique_ptr<LoopbackSource> source)
    : m_running(std::move(running)), m_source(std::move(source)), m_buffer(new char[kBufferBytes]) {
    QLOG_DEBUG() << "SpeakService::SpeakService";
}

// The source is closed here whether or not `unInit` already closed it.
SpeakService::~SpeakService() {
    if (m_source)
        m_source->close();
}

void SpeakService::init() {
    QLOG_DEBUG() << "SpeakService::doWork()";
    // Without a source, `initReady` is never emitted and `m_opened` stays false, so a later
    // `onCapture` returns at once.
    if (!m_source) {
        QLOG_DEBUG() << "枚举设备创建失败"
                     << "no capture source";
        return;
    }
    // Two float channels at the playback device's own rate: the server converts any other mix
    // format of the device into this one.
    const LoopbackSource::OpenResult opened = m_source->open(WaveFormat{2, 0});
    // On failure, the source is closed and `m_opened` stays false, so the speaker never receives a
    // format for this run.
    if (!opened.ok()) {
        switch (opened.step) {
        case LoopbackSource::OpenStep::Server:
            QLOG_DEBUG() << "枚举设备创建失败" << opened.error;
            break;
        case LoopbackSource::OpenStep::Device:
            QLOG_DEBUG() << "声卡设备创建失败" << opened.error;
            break;
        default:
            QLOG_DEBUG() << "audioclinet 创建失败" << opened.error;
            break;
        }
        m_source->close();
        return;
    }
    const LoopbackSource::Format& format = opened.format;
    if (format.channels != 2 || !format.isFloat || format.bitsPerSample != 32 ||
        format.sampleRate <= 0) {
        // The conversion reads two interleaved 32-bit float channels and nothing else.
        QLOG_DEBUG() << "pwfx 获取失败"
                     << "unusable stream format:" << format.channels << "channels,"
                     << format.bitsPerSample << "bits," << format.sampleRate << "Hz";
        m_source->close();
        return;
    }
    logFormat(format);
    // With the checked format this is 2 * 4 = 8 bytes per frame.
    m_frameSize = format.channels * (format.bitsPerSample / 8);
    m_opened = true;
    QLOG_DEBUG() << "AudioSpeaker : "
                 << "SpeakService::init"
                 << " is ok!";
    // This crosses to the speaker's thread as a queued signal, which works because the speaker's
    // constructor registers `WaveFormat` as a metatype.
    emit initReady(WaveFormat{format.channels, format.sampleRate});
}

void SpeakService::logFormat(const LoopbackSource::Format& format) {
    const int blockAlign = format.channels * (format.bitsPerSample / 8);
    QLOG_DEBUG() << (format.isFloat ? "编码格式为IEEE浮点" : "编码格式为PCM");
    QLOG_DEBUG() << "\nGetMixFormat...\n";
    QLOG_DEBUG() << "wFormatTag      : "
                 << (format.isFloat ? kWaveFormatIeeeFloat : kWaveFormatPcm);
    QLOG_DEBUG() << "nChannels       : " << format.channels;
    QLOG_DEBUG() << "nSamplesPerSec  : " << format.sampleRate;
    QLOG_DEBUG() << "nAvgBytesPerSec : " << blockAlign * format.sampleRate;
    QLOG_DEBUG() << "nBlockAlign     : " << blockAlign;
    QLOG_DEBUG() << "wBitsPerSample  : " << format.bitsPerSample;
    QLOG_DEBUG() << "cbSize          : " << 0;
    QLOG_DEBUG() << "nFrameSize           : " << blockAlign << " Bytes";
    QLOG_DEBUG() << "hnsRequestedDuration : " << 10000000 << " REFERENCE_TIME time units. 即("
                 << 1000 << "ms)";
    // The latency is converted from microseconds to 100 ns units. For example, 20000 us gives
    // 200000 units, logged as 20 ms.
    const qint64 latency = format.latencyUs * 10;
    QLOG_DEBUG() << "GetStreamLatency     : " << latency << " REFERENCE_TIME time units. 即("
                 << latency / 10000 << "ms)";
    const qint64 period = referenceTime(format.periodFrames, format.sampleRate);
    QLOG_DEBUG() << "GetDevicePeriod  ...\n";
    QLOG_DEBUG() << "hnsDefaultDevicePeriod : " << period << " REFERENCE_TIME time units. 即("
                 << period / 10000 << "ms)";
    QLOG_DEBUG() << "hnsMinimumDevicePeriod : " << period << " REFERENCE_TIME time units. 即("
                 << period / 10000 << "ms)";
    QLOG_DEBUG() << "GetBufferSize        : " << format.bufferFrames;
}

void SpeakService::onCapture() {
    // `unInit` frees the buffer, so a capture request after a stop is refused here.
    if (!m_opened || !m_buffer) {
        QLOG_DEBUG() << "Start recording. error";
        return;
    }
    QLOG_DEBUG() << "nAudio Capture begin...";
    int packets = 0;
    LoopbackSource::Packet packet;
    // The shared flag is tested after each read. A timed-out read comes back here, so a stop is
    // noticed within about one 2000 ms wait.
    while (m_running->load()) {
        packet = LoopbackSource::Packet();
        const LoopbackSource::ReadResult got = m_source->read(kReadyWaitMs, &packet);
        if (got == LoopbackSource::ReadResult::TimedOut)
            continue;
        if (got == LoopbackSource::ReadResult::Failed) {
            QLOG_DEBUG() << "GetBuffer 失败" << packet.error;
            break;
        }
        ++packets;
        if (packet.silent)
            std::printf("AUDCLNT_BUFFERFLAGS_SILENT \n");
        if (packet.discontinuity)
            std::printf("%06d # AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY \n", packets);
        // `room` counts the whole frames still free. Frames beyond it are dropped rather than
        // written past the buffer, and a negative frame count is treated as zero.
        const int room = (kBufferBytes - m_used) / m_frameSize;
        const int keep = std::min(std::max(packet.frames, 0), room);
        const size_t bytes = static_cast<size_t>(keep) * static_cast<size_t>(m_frameSize);
        // Silent packets and packets without data become zeros of the same length, so the stream
        // keeps its timing.
        if (packet.silent || !packet.data)
            std::memset(m_buffer.get() + m_used, 0, bytes);
        else
            std::memcpy(m_buffer.get() + m_used, packet.data, bytes);
        m_used += static_cast<int>(bytes);
        if (packet.pendingFrames != 0)
            QLOG_DEBUG() << "GetCurrentPadding : "
                         << qPrintable(QStringLiteral("%1").arg(packet.pendingFrames, 6));
        // Only packets actually read are counted, not time-outs, and every 100th one empties the
        // buffer.
        if (packets == kPacketsPerHandOver) {
            handOver();
            packets = 0;
        }
    }
    std::fflush(stdout);
    // What came since the last hand-over belongs to the run as well, whether it was stopped or
    // its device went away.
    handOver();
    emit captureEnded();
    QLOG_DEBUG() << "SpeakService::onCapture() is over!!!!!!";
}

void SpeakService::handOver() {
    // The `QByteArray` copies the bytes, so the buffer can be reused at once.
    if (m_used > 0)
        emit resultReady(QByteArray(m_buffer.get(), m_used));
    m_used = 0;
}

void SpeakService::onStopCapture() {
    // This slot runs on the worker thread only after `onCapture` has returned, because that thread
    // runs one slot at a time.
    if (m_opened) {
        m_source->close();
        QLOG_DEBUG() << "nAudio Capture Done.";
    }
    unInit();
}

void SpeakService::unInit() {
    // `m_ended` ensures `finished` is emitted only once, and that signal quits the thread and
    // leads to both objects being deleted.
    if (m_ended)
        return;
    m_ended = true;
    if (m_source)
        m_source->close();
    m_opened = false;
    m_buffer.reset();
    m_used = 0;
    QLOG_DEBUG() << "QTread SpeakService will terminate.";
    emit finished();
}

// ---- AudioSpeaker -------------------------------------------------------------------------

AudioSpeaker::Conversion::Conversion() = default;
// This is defined here, where `LoopbackResampler` is a complete type, because the `unique_ptr`
// member's deleter needs the full type.
AudioSpeaker::Conversion::~Conversion() = default;

AudioSpeaker::AudioSpeaker(DeviceContext* context)
    : m_conversion(std::make_shared<Conversion>()),
      m_sourceFactory([] { return std::make_unique<PulseLoopbackSource>(); }) {
    m_context = context;
    // The registration is required for the queued `initReady`, which carries a `WaveFormat`.
    qRegisterMetaType<WaveFormat>("WaveFormat");
}

AudioSpeaker::~AudioSpeaker() {
    endRun();
}

void AudioSpeaker::setSourceFactory(SourceFactory factory) {
    m_sourceFactory = std::move(factory);
}

int AudioSpeaker::initialize() {
    if (m_worker) {
        QLOG_DEBUG() << "AudioSpeaker: the previous capture still runs, stopping it first";
        endRun();
    }
    // Each run gets a fresh flag. The previous worker keeps its own, so raising this one cannot
    // restart an old loop.
    m_running = std::make_shared<std::atomic<bool>>(false);
    m_conversion = std::make_shared<Conversion>();
    // An empty factory gives the worker a null source, and its `init` then just logs and returns.
    m_worker = new SpeakService(m_running, m_sourceFactory ? m_sourceFactory() : nullptr);
    m_thread = new QThread;
    m_worker->moveToThread(m_thread);

    // The worker ends its own thread: no event loop of this thread is needed for that.
    connect(m_worker, &SpeakService::finished, m_thread, &QThread::quit, Qt::DirectConnection);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    // Each run's chunks reach that run's converter, even when they arrive after the next run
    // has begun.
    const std::shared_ptr<Conversion> run = m_conversion;
    connect(m_worker, &SpeakService::initReady, this,
            [this, run](WaveFormat format) { applyFormat(*run, format); });
    connect(m_worker, &SpeakService::resultReady, this,
            [this, run](const QByteArray& data) { convert(*run, &data); });
    connect(m_worker, &SpeakService::captureEnded, this, [this, run] { convert(*run, nullptr); });
    // These connections are queued, since the worker now lives on `m_thread`.
    connect(this, &AudioSpeaker::startCapture, m_worker, &SpeakService::onCapture);
    connect(this, &AudioSpeaker::stopCapture, m_worker, &SpeakService::onStopCapture);

    m_thread->start(QThread::InheritPriority);
    // `init` runs on the worker thread once that thread's event loop has started.
    QMetaObject::invokeMethod(m_worker, "init", Qt::QueuedConnection);
    return 0;
}

void AudioSpeaker::start() {
    QLOG_DEBUG() << "AudioSpeaker start";
    // The recording is renewed before the check, so each start begins a new stream even when no
    // capture is initialised.
    m_recording.renew();
    if (!m_running) {
        QLOG_DEBUG() << "AudioSpeaker: no capture initialised";
        return;
    }
    // The flag is raised before `startCapture` is emitted, so the loop already sees it as true
    // when it begins.
    m_running->store(true);
    emit startCapture();
}

void AudioSpeaker::stop() {
    QLOG_DEBUG() << "AudioSpeaker stop";
    m_recording.flush();
    endRun();
}

void AudioSpeaker::endRun() {
    if (!m_worker)
        return;
    m_running->store(false);
    // Queued behind the capture loop: it runs once the loop has seen the flag fall.
    emit stopCapture();
    // Only this object's signals to the worker are cut, so a later start or stop cannot reach the
    // old worker. The worker's signals to this object stay connected, so its remaining chunks are
    // still converted.
    disconnect(this, nullptr, m_worker, nullptr);
    // The pointers are dropped without deleting the objects; the thread's `finished` signal
    // deletes both the worker and the thread.
    m_worker = nullptr;
    m_thread = nullptr;
    m_running.reset();
}

void AudioSpeaker::setCallback(ISpeakerCallback* callback) {
    m_callback = callback;
}

void AudioSpeaker::onInit(WaveFormat format) {
    applyFormat(current(), format);
}

void AudioSpeaker::onResult(QByteArray data) {
    SavePcmData(data);
}

void AudioSpeaker::onCaptureEnded() {
    convert(current(), nullptr);
}

void AudioSpeaker::SavePcmData(const QByteArray& chunk) {
    convert(current(), &chunk);
}

AudioSpeaker::Conversion& AudioSpeaker::current() {
    // This creates a `Conversion` if none exists, for callers that come before the first
    // `initialize`.
    if (!m_conversion)
        m_conversion = std::make_shared<Conversion>();
    return *m_conversion;
}

void AudioSpeaker::applyFormat(Conversion& run, const WaveFormat& format) {
    m_format = format;
    QLOG_DEBUG() << "fomat " << format.channels << " " << format.sampleRate;
    run.sampleRate = format.sampleRate;
    // Dropping the resampler makes the next chunk build a new one at the new rate.
    run.resampler.reset();
}

void AudioSpeaker::convert(Conversion& run, const QByteArray* chunk) {
    // If no chunk of this run was converted, there is no converter state to flush.
    if (!chunk && !run.resampler)
        return; // nothing was converted in this run: no tail
    if (chunk)
        QLOG_DEBUG() << "SavePcmData";
    if (!run.resampler)
        run.resampler = std::make_unique<LoopbackResampler>(run.sampleRate);
    QByteArray pcm;
    QString error;
    bool ok = false;
    if (chunk) {
        // Bytes become frames at 4 bytes per float and `kChannels` floats per frame; for example,
        // 3840 bytes give 480 frames.
        const long frames = chunk->size() / 4 / LoopbackResampler::kChannels;
        ok = run.resampler->convert(reinterpret_cast<const float*>(chunk->constData()), frames,
                                    &pcm, &error);
    } else {
        ok = run.resampler->finish(&pcm, &error);
        run.resampler.reset(); // the run is over; a later chunk starts a new stream
    }
    // A failed chunk is dropped. The resampler has reset its state, so later chunks still convert.
    if (!ok) {
        std::printf("samplerate error\n");
        std::fflush(stdout);
        QLOG_ERROR() << "AudioSpeaker: chunk dropped, conversion failed:" << error;
        return;
    }
    deliver(pcm);
}

void AudioSpeaker::deliver(QByteArray& pcm) {
    // Empty output, which is common for small chunks or a drained tail, is not delivered.
    if (pcm.isEmpty())
        return;
    m_recording.append(pcm.constData(), pcm.size());
    if (m_callback)
        m_callback->onData(&pcm);
}
