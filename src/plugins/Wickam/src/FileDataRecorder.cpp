/*
 * Drives a FileAudioInput. init builds the input from the file name set beforehand, and each
 * notify tick reads one chunk and passes it to the callback, if there is one. init must run before
 * start or stop, because both use the input it makes.
 */
#include "FileDataRecorder.h"

#include "FileAudioInput.h"
#include "FileDataCallback.h"

#include "QsLog.h"

#include <QDebug>

FileDataRecorder::FileDataRecorder() = default;

FileDataRecorder::~FileDataRecorder() = default;

void FileDataRecorder::init() {
    m_input = std::make_unique<FileAudioInput>(m_fileName);
    m_input->setBufferSize(40960);
    m_input->setNotifyInterval(80);
    connect(m_input.get(), &FileAudioInput::stateChanged, this, [](QAudio::State state) {
        QString name;
        QDebug(&name).nospace() << state;
        QLOG_DEBUG() << "FileAudioRecord AudioSource State: " << name;
    });
    connect(m_input.get(), &FileAudioInput::notify, this, &FileDataRecorder::onNotify);
}

void FileDataRecorder::start() {
    QLOG_INFO() << "开始读取录音文件...";
    m_input->start();
}

void FileDataRecorder::stop() {
    m_input->stop();
}

void FileDataRecorder::onNotify() {
    // Reading 1024 bytes every 80 ms gives 12,800 bytes a second. The callback gets the chunk as
    // read, which may be shorter at the end of the file.
    QByteArray chunk = m_input->read(1024);
    if (m_callback)
        m_callback->onData(chunk);
}

void FileDataRecorder::onFileData(QByteArray& msg) {
    if (m_callback)
        m_callback->onData(msg);
}
