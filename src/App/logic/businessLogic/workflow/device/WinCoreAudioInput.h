#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/workflow/device/IRecordDevice.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>

#include <atomic>
#include <memory>
#include <vector>

class ICaptureStream;
class QThread;

/// Capture source that reads the sound server directly on a polling thread of its own, as an
/// alternative to the Qt audio input; blocks of `/Debug/BufferSize` bytes reach the receiver
/// on the thread that owns the source.
class WinCoreAudioInput : public QObject, public IRecordDevice, public ContextContainer {
    Q_OBJECT
public:
    explicit WinCoreAudioInput(DeviceContext* context);
    ~WinCoreAudioInput() override;

    /// The stream `init` opens; without one it makes the PulseAudio stream.
    void setCaptureStream(std::unique_ptr<ICaptureStream> stream);
    /// Opens the input whose description holds the device's configured input name or its
    /// product name, else the default input. Must run before `start`.
    void init();
    /// Starts the polling thread; refused (with a warning) unless `init` opened an input.
    void start() override;
    /// Ends the polling thread, delivers what is pending and closes the input; a new `init`
    /// is needed before the next start.
    void stop() override;
    void setCallback(IRecordCallback* callback) override;

    int blockBytes() const { return m_blockBytes; }

    /// Bytes asked of the stream per read: 10 ms of audio.
    static constexpr int kPacketBytes = 320;

public slots:
    /// Appends the chunk to the recording and hands it to the receiver.
    void sendBuffer(QByteArray pcm);

private:
    void captureLoop();
    /// Queues the pending bytes as one chunk to the owner's thread.
    void flushPending();

    std::unique_ptr<ICaptureStream> m_stream;
    bool m_opened = false;
    IRecordCallback* m_callback = nullptr;
    QThread* m_captureThread = nullptr;
    std::atomic<bool> m_stopRequested{false};
    std::vector<char> m_pending;
    int m_pendingFill = 0;
    int m_blockBytes = 1280;
};
