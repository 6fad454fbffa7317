/*
 * Captures the microphone through a Qt audio input that writes into this QIODevice. `init` looks
 * up the device's audio input on a worker thread, holding the device context by a pin, then queues
 * `openInput` back to the anchor's thread, where the input is made, configured and started with
 * this object as its sink. Each block then arrives in `writeData`, which passes it on without
 * copying. When the context enables it, `writeData` can also end the running function on null or
 * silent data. `stop` halts the input, writes out the recording's gathered piece and closes the
 * device.
 */
#include "logic/businessLogic/workflow/device/AudioRecord.h"

#include "RunEnv.h"
#include "TUI.h"
#include "Util.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"
#include "logic/businessLogic/workflow/IRecordCallback.h"
#include "logic/businessLogic/workflow/device/v1/HidAudioDevice.h"
#include "qui/Toast.h"
#include "util/MediaHelper.h"

#include "QsLog.h"

#include <QAudioInput>
#include <QPointer>

// The anchor is freed with deleteLater, so even when the worker's closure drops the last reference
// on its own thread, the QObject is destroyed on the thread it lives on.
AudioRecord::AudioRecord(DeviceContext* context)
    : m_anchor(new QObject, [](QObject* anchor) { anchor->deleteLater(); }) {
    m_context = context;
}

// Stopping first means the input no longer pushes blocks into this device while its members, the
// input among them, are being destroyed.
AudioRecord::~AudioRecord() {
    if (m_input)
        m_input->stop();
}

void AudioRecord::init() {
    // The worker asks the device's logic for its microphone: it holds the context by a pin,
    // and a device gone before it runs opens nothing.
    const bool hasContext = m_context != nullptr;
    auto pin = std::make_shared<ContextPin>(RunEnv::pin(m_context));
    // The worker holds its own reference to the anchor, so the queued call always targets a live
    // QObject; if this AudioRecord was destroyed meanwhile, the QPointer turns the call into
    // nothing.
    std::shared_ptr<QObject> anchor = m_anchor;
    QPointer<AudioRecord> self(this);
    Util::runInThread([hasContext, pin, anchor, self]() {
        try {
            if (hasContext && (!*pin || pin->retired())) {
                QLOG_DEBUG() << "AudioRecord: the device is gone; no microphone is opened";
                // Releases the context at once, rather than only when the worker's closure is
                // destroyed.
                pin->reset();
                return;
            }
            DeviceContext* context = pin->get();
            const QAudioFormat format = HidAudioDevice::captureFormat();
            const QAudioDeviceInfo device =
                context && context->logic ? context->logic->getAudioDevice() : QAudioDeviceInfo();
            // Nothing after this touches the context, so the pin is let go as soon as the device
            // is known.
            pin->reset();
            const int bufferSize = 5 * Configurations::get()->appConfig.bufferSize;
            // `self` is only read on the anchor's thread, the one this object lives on.
            QMetaObject::invokeMethod(
                anchor.get(),
                [self, format, device, bufferSize]() {
                    if (self)
                        self->openInput(format, device, bufferSize);
                },
                Qt::QueuedConnection);
        } catch (...) {
            // An exception from the lookup ends the worker here; `openInput` is then never queued
            // and no input is opened.
            QLOG_DEBUG() << "Failed to init AudioRecord device";
        }
    });
}

void AudioRecord::openInput(const QAudioFormat& format, const QAudioDeviceInfo& device,
                            int bufferSize) {
    QLOG_DEBUG() << "Used QAudioDeviceInfo is: " << device.deviceName();
    // A null device (no context, or the logic found no input) shows a two-second toast and leaves
    // any earlier input in place.
    if (device.isNull()) {
        Toast::instance()->show(2, TUI::tr("获取麦克风失败, 请检查麦克风是否连入!"), 2000);
        return;
    }
    // A repeated set-up stops the previous input before the unique_ptr replaces and deletes it.
    if (m_input)
        m_input->stop();
    m_input = std::make_unique<QAudioInput>(device, format);
    m_input->setBufferSize(bufferSize);
    m_input->setNotifyInterval(80);
    QLOG_DEBUG() << "real buffSize :" << m_input->bufferSize() << " set buffer :" << bufferSize;
    connect(
        m_input.get(), &QAudioInput::stateChanged, this,
        [](QAudio::State state) { QLOG_DEBUG() << "AudioRecord AudioSource State: " << state; },
        Qt::DirectConnection);
    // The device is opened write-only because the input pushes into it. A failed open is only
    // traced, and the input is started anyway.
    if (!open(QIODevice::WriteOnly))
        QLOG_TRACE() << "音频IO(AudioFile)打开失败";
    QLOG_INFO() << "开始录制...";
    m_startTime = QDateTime::currentDateTime();
    // Passing this device makes the input call `writeData` with each captured block.
    m_input->start(this);
    if (m_input->state() != QAudio::ActiveState)
        QLOG_WARN() << "音源没有打开，状态: " << m_input->state() << "; 可能是麦没有打开!!!";
}

void AudioRecord::start() {}

void AudioRecord::stop() {
    if (m_input)
        m_input->stop();
    // The gathered piece is written before close, so the recording's file holds every block
    // delivered up to the stop.
    flushRecording();
    QLOG_ERROR() << "音频时间 - " << m_startTime.secsTo(QDateTime::currentDateTime());
    close();
}

void AudioRecord::setCallback(IRecordCallback* callback) {
    m_callback = callback;
}

// Emits Stop with Flag_Off for the context's message type through the device logic; without a
// context or logic it does nothing.
void AudioRecord::closeFlow() {
    if (m_context && m_context->logic)
        emit m_context->logic->invokeFunction(m_context->messageType, Flag_Off,
                                              QStringLiteral("Stop"));
}

qint64 AudioRecord::writeData(const char* data, qint64 len) {
    // The flow is ended only when the context enables closeflow_by_emptydata. A null block, or one
    // whose level is 0 dB or below, ends it; the block is still recorded and passed on.
    if (m_context &&
        m_context->isFunctionEnabled(false, QStringLiteral("closeflow_by_emptydata"))) {
        if (!data) {
            QLOG_WARN() << "Received data is null.";
            closeFlow();
        } else {
            const int db = MediaHelper::pcmLevelDb(data, static_cast<unsigned>(len));
            if (db <= 0) {
                QLOG_WARN() << "Received data db is " << db;
                closeFlow();
            }
        }
    }
    // A null block goes on to the callback as an empty chunk, and nothing is recorded for it; the
    // chunk points at the input's bytes without copying them.
    const int size = data ? static_cast<int>(len) : 0;
    const QByteArray chunk = QByteArray::fromRawData(data, size);
    if (data)
        record(data, size);
    if (m_callback)
        m_callback->onData(&chunk);
    // Reports the full length as consumed in every case, the null block included.
    return len;
}

// Nothing is ever read from this device; it only receives.
qint64 AudioRecord::readData(char*, qint64) {
    return 0;
}
