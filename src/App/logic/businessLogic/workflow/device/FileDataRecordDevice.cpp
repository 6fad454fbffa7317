/*
 * Feeds the test-data replay into the recording pipeline. `init` makes a FileAudioInput and wires
 * its state and tick signals. `start` and `stop` pass through to it, and each tick reads up to
 * 1024 bytes for the callback. An idle state ends the running function and marks the test data
 * finished.
 */
#include "logic/businessLogic/workflow/device/FileDataRecordDevice.h"

#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"
#include "logic/businessLogic/workflow/IRecordCallback.h"
#include "logic/businessLogic/workflow/device/FileAudioInput.h"

#include "QsLog.h"

FileDataRecordDevice::FileDataRecordDevice(DeviceContext* context) {
    m_context = context;
}

FileDataRecordDevice::~FileDataRecordDevice() = default;

void FileDataRecordDevice::init() {
    // A repeated init keeps the wired input; without init, start and stop do nothing.
    if (m_input)
        return;
    m_input = std::make_unique<FileAudioInput>();
    m_input->setBufferSize(Configurations::get()->appConfig.bufferSize);
    m_input->setNotifyInterval(80);
    // Direct, so the idle handling runs inside the `read` or `start` that reports it, before that
    // call returns.
    connect(m_input.get(), &FileAudioInput::stateChanged, this, &FileDataRecordDevice::onState,
            Qt::DirectConnection);
    connect(m_input.get(), &FileAudioInput::notify, this, &FileDataRecordDevice::onTick);
}

void FileDataRecordDevice::start() {
    QLOG_INFO() << "开始读取录音文件...";
    if (m_input)
        m_input->start();
}

void FileDataRecordDevice::stop() {
    if (m_input)
        m_input->stop();
}

void FileDataRecordDevice::setCallback(IRecordCallback* callback) {
    m_callback = callback;
}

void FileDataRecordDevice::onFileData(QByteArray& msg) {
    if (m_callback)
        m_callback->onData(&msg);
}

void FileDataRecordDevice::onState(QAudio::State state) {
    QLOG_DEBUG() << "FileAudioRecord AudioSource State: " << state;
    if (state != QAudio::IdleState)
        return;
    if (m_context && m_context->logic)
        emit m_context->logic->invokeFunction(m_context->messageType, Flag_Off,
                                              QStringLiteral("Stop"));
    // Set after the Stop is emitted; the input's next `start` clears it.
    Configurations::get()->appConfig.testDataFinished = true;
}

void FileDataRecordDevice::onTick() {
    // At 80 ms per tick and 1024 bytes each, this yields 12800 bytes a second: 0.4 s of 16 kHz
    // 16-bit mono audio per second of wall time. The last read may be shorter and comes after the
    // idle handling.
    const QByteArray chunk = m_input->read(kChunkBytes);
    if (m_callback)
        m_callback->onData(&chunk);
}
