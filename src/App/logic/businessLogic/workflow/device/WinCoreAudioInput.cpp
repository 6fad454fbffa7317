/*
 * Captures microphone audio from a capture stream on a polling thread of its own and delivers it
 * in fixed-size blocks on the thread that owns the object. `init` sizes the pending buffer from
 * the configured buffer size and opens the stream by device name. `start` launches a thread
 * running `captureLoop`, which reads 320-byte packets and packs them into blocks. Each full block
 * is copied out by `flushPending` and queued to `sendBuffer`, which records it and hands it to the
 * callback. `stop` joins the thread, flushes the partial block and closes the stream, so `init`
 * must run again before the next `start`.
 */
#include "logic/businessLogic/workflow/device/WinCoreAudioInput.h"

#include "config/Configurations.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/workflow/IRecordCallback.h"
#include "logic/businessLogic/workflow/device/ICaptureStream.h"
#include "logic/businessLogic/workflow/device/PulseCaptureStream.h"
#include "logic/common/DeviceHardwareInfo.h"

#include "QsLog.h"

#include <QThread>

#include <algorithm>
#include <cstring>

WinCoreAudioInput::WinCoreAudioInput(DeviceContext* context) {
    m_context = context;
}

// Stops only when an input was opened or a thread is running, so an object whose `init` never ran
// just releases its members.
WinCoreAudioInput::~WinCoreAudioInput() {
    if (m_opened || m_captureThread)
        stop();
}

void WinCoreAudioInput::setCaptureStream(std::unique_ptr<ICaptureStream> stream) {
    m_stream = std::move(stream);
}

void WinCoreAudioInput::init() {
    const int configured = Configurations::get()->appConfig.bufferSize;
    // A non-positive configured size falls back to 1280 bytes, which at the logged 32000 bytes per
    // second is 40 ms of audio.
    m_blockBytes = configured > 0 ? configured : 1280;
    m_pending.assign(2 * static_cast<size_t>(m_blockBytes), 0);
    m_pendingFill = 0;
    // A stream set beforehand (tests) is kept; otherwise the PulseAudio stream is made once and
    // reused by later calls to `init`.
    if (!m_stream)
        m_stream = std::make_unique<PulseCaptureStream>();

    QStringList names;
    // The configured input name and the device's product name are passed in that order; a missing
    // context, setting or device adds an empty string instead.
    names << (m_context && m_context->setting ? m_context->setting->audio_input_device : QString());
    names << (m_context && m_context->device ? m_context->device->name : QString());
    QString description;
    m_opened = m_stream->open(names, &description);
    if (!m_opened) {
        QLOG_ERROR() << "Fail to get audio input device";
        return;
    }
    QLOG_DEBUG() << "Selected Audio Input Device" << description;
    QLOG_DEBUG() << "WaveFormat Parameters:";
    QLOG_DEBUG() << "  wFormatTag:" << 1;
    QLOG_DEBUG() << "  nChannels:" << 1;
    QLOG_DEBUG() << "  nSamplesPerSec:" << 16000;
    QLOG_DEBUG() << "  wBitsPerSample:" << 16;
    QLOG_DEBUG() << "  nBlockAlign:" << 2;
    QLOG_DEBUG() << "  nAvgBytesPerSec:" << 32000;
    QLOG_DEBUG() << "  cbSize:" << 0;
}

void WinCoreAudioInput::start() {
    QLOG_DEBUG() << "Start WinCoreAudioInput";
    // This refuses a second start while the thread runs, and a start after a failed `init` or
    // after `stop`, since `stop` clears `m_opened`.
    if (!m_opened || m_captureThread) {
        QLOG_WARN() << "WinCoreAudioInput: start refused,"
                    << (m_captureThread ? "already capturing" : "no input opened by init");
        return;
    }
    // The flag is cleared here because an earlier `stop` left it raised, and the new loop would
    // otherwise exit at once.
    m_stopRequested = false;
    m_captureThread = QThread::create([this] { captureLoop(); });
    m_captureThread->start(QThread::InheritPriority);
}

void WinCoreAudioInput::captureLoop() {
    QLOG_DEBUG() << "Start AudioClient";
    const QDateTime started = QDateTime::currentDateTime();
    char packet[kPacketBytes];
    while (!m_stopRequested) {
        const int got = m_stream->read(packet, kPacketBytes);
        // Zero bytes are retried at once. A negative result sleeps 10 ms first so a failing stream
        // does not spin. Only `stop` ends the loop.
        if (got <= 0) {
            if (got < 0)
                QThread::msleep(10);
            continue;
        }
        // Never past the buffer: a packet larger than the room left in the block (a small
        // BufferSize) is split over as many blocks as it needs.
        int offset = 0;
        while (offset < got) {
            // Each copy is capped at the room left in the block. For example, with a 1280-byte
            // block holding 1200 bytes, a 320-byte packet puts 80 bytes in, flushes, then starts
            // the next block with the other 240.
            const int take = std::min(got - offset, m_blockBytes - m_pendingFill);
            std::memcpy(m_pending.data() + m_pendingFill, packet + offset,
                        static_cast<size_t>(take));
            m_pendingFill += take;
            offset += take;
            // Dividing by two gives a count of 16-bit samples.
            QLOG_DEBUG() << "Audio Data - " << take / 2 << ", buffer - " << m_pendingFill
                         << ", BufferSize" << m_blockBytes << ", flags" << 0;
            if (m_pendingFill >= m_blockBytes) {
                QLOG_DEBUG() << "Audio SendBuffer: " << m_pendingFill;
                flushPending();
            }
        }
    }
    QLOG_ERROR() << "音频时间 - " << started.secsTo(QDateTime::currentDateTime());
}

void WinCoreAudioInput::flushPending() {
    // The bytes are copied out before the fill is reset, so the queued chunk does not change when
    // the loop writes the buffer again.
    const QByteArray chunk(m_pending.data(), m_pendingFill);
    m_pendingFill = 0;
    QMetaObject::invokeMethod(this, "sendBuffer", Qt::QueuedConnection, Q_ARG(QByteArray, chunk));
}

void WinCoreAudioInput::stop() {
    QLOG_DEBUG() << "finish";
    m_stopRequested = true;
    if (m_captureThread) {
        // Waiting for the thread first means the loop no longer touches the pending buffer when
        // the tail flush below reads it.
        m_captureThread->wait();
        m_captureThread->deleteLater();
        m_captureThread = nullptr;
    }
    if (m_pendingFill > 0)
        flushPending();
    if (m_stream)
        m_stream->close();
    m_opened = false;
    // The buffer's memory is released here; the next `init` allocates it again.
    m_pending.clear();
    m_pending.shrink_to_fit();
    QLOG_DEBUG() << "finish";
}

void WinCoreAudioInput::setCallback(IRecordCallback* callback) {
    m_callback = callback;
}

void WinCoreAudioInput::sendBuffer(QByteArray pcm) {
    // The chunk is recorded before the callback check, so it is kept even when no receiver is set.
    record(pcm.constData(), pcm.size());
    if (!m_callback)
        return;
    QLOG_DEBUG() << "WinCoreAudioInput onRecording: " << pcm.size();
    // The pointer is to this slot's local copy and is valid only during the call.
    m_callback->onData(&pcm);
}
