#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/workflow/device/LoopbackSource.h"
#include "logic/businessLogic/workflow/device/PcmSpool.h"
#include "logic/businessLogic/workflow/device/speaker/ISpeakerDevice.h"
#include "logic/businessLogic/workflow/device/speaker/WaveFormat.h"

#include <QByteArray>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class LoopbackResampler;
class QThread;

/// The capture worker of one loopback run: opens the monitor of the default playback device on
/// its own thread, collects its packets and hands them over every 100 packets.
///
/// It lives in this source pair, not a pair of its own, because its log lines carry the
/// capture's source path.
class SpeakService : public QObject {
    Q_OBJECT
public:
    /// `running` is this run's capture flag, shared with the `AudioSpeaker` that stops it.
    SpeakService(std::shared_ptr<std::atomic<bool>> running,
                 std::unique_ptr<LoopbackSource> source);
    ~SpeakService() override;

    static constexpr int kBufferBytes = 8388608;
    static constexpr int kPacketsPerHandOver = 100;
    /// A read that waits this long is the ready event's time-out: back to the flag test.
    static constexpr int kReadyWaitMs = 2000;

signals:
    void initReady(WaveFormat format);
    void resultReady(const QByteArray& msg);
    void finished();
    /// The run's last hand-over has been emitted; the converting side flushes its converter.
    void captureEnded();

public slots:
    void init();
    void onCapture();
    void onStopCapture();
    void unInit();

private:
    void logFormat(const LoopbackSource::Format& format);
    void handOver();

    std::shared_ptr<std::atomic<bool>> m_running;
    std::unique_ptr<LoopbackSource> m_source;
    bool m_opened = false;
    bool m_ended = false;
    int m_frameSize = 0;
    std::unique_ptr<char[]> m_buffer;
    int m_used = 0;
};

/// System audio as the meeting's "Others" chain hears it: runs a `SpeakService` on a thread of
/// its own per capture run and, on its own thread, converts what it hands over to 16 kHz mono
/// 16-bit PCM for the callback and the recording stream.
class AudioSpeaker : public QObject, public ISpeakerDevice, public ContextContainer {
    Q_OBJECT
public:
    using SourceFactory = std::function<std::unique_ptr<LoopbackSource>()>;

    explicit AudioSpeaker(DeviceContext* context);
    ~AudioSpeaker() override;

    /// A new worker and thread for the next run; an older run still going is stopped first.
    int initialize();
    void start() override;
    /// Lowers the run's flag and queues the worker's stop; returns at once. Chunks still on
    /// their way are converted as they arrive.
    void stop() override;
    void setCallback(ISpeakerCallback* callback) override;

    /// The source each new worker reads; the sound server's monitor unless set (tests).
    void setSourceFactory(SourceFactory factory);
    /// The current run's worker and thread, null between runs; for observers of a run.
    SpeakService* worker() const { return m_worker; }
    QThread* workerThread() const { return m_thread; }
    WaveFormat format() const { return m_format; }

    /// Converts one chunk of interleaved stereo float samples of the current run.
    void SavePcmData(const QByteArray& chunk);

    /// Every converted chunk since the last start, in order, as a stream on disk (never null);
    /// a holder keeps its stream when the next start begins another.
    std::shared_ptr<PcmSpool> recording() const { return m_recording.current(); }

signals:
    void startCapture();
    void stopCapture();

public slots:
    void onInit(WaveFormat format);
    void onResult(QByteArray data);
    /// Flushes the current run's converter and delivers its tail.
    void onCaptureEnded();

private:
    /// The converter state of one run; each run's chunks reach their own.
    struct Conversion {
        int sampleRate = 0;
        std::unique_ptr<LoopbackResampler> resampler;
        Conversion();
        ~Conversion();
    };

    void applyFormat(Conversion& run, const WaveFormat& format);
    void convert(Conversion& run, const QByteArray* chunk);
    void deliver(QByteArray& pcm);
    /// Lowers the current run's flag, queues its worker's stop and lets go of it.
    void endRun();
    Conversion& current();

    ISpeakerCallback* m_callback = nullptr;
    SpeakService* m_worker = nullptr;
    QThread* m_thread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_running;
    std::shared_ptr<Conversion> m_conversion;
    WaveFormat m_format;
    SourceFactory m_sourceFactory;
    PcmSpoolSlot m_recording;
};
