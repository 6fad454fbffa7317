/*
 * Serves a file's bytes as a pull-mode audio input. start loads the whole file into a buffer and
 * starts a timer that emits notify. The listener pulls bytes with read, which reports IdleState
 * and stops the timer once the buffer is drained.
 */
#include "FileAudioInput.h"

#include "QsLog.h"

#include <QFile>

FileAudioInput::FileAudioInput(const QString& fileName)
    : m_timer(new QTimer(this)), m_interval(100), m_fileName(fileName) {
    // The registration lets stateChanged travel through queued connections.
    qRegisterMetaType<QAudio::State>("QAudio::State");
    connect(m_timer, &QTimer::timeout, this, &FileAudioInput::notify);
}

void FileAudioInput::start() {
    QFile file(m_fileName);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    else
        QLOG_WARN() << "FileAudioInput: cannot open" << m_fileName;
    m_buffer.close();
    // A file that cannot be opened gives an empty buffer, so the first read returns nothing and
    // reports IdleState.
    m_buffer.setData(bytes);
    m_buffer.open(QIODevice::ReadOnly);
    emit stateChanged(QAudio::ActiveState);
    m_timer->start(m_interval);
}

void FileAudioInput::stop() {
    m_buffer.close();
    emit stateChanged(QAudio::StoppedState);
    m_timer->stop();
}

QByteArray FileAudioInput::read(qint64 maxSize) {
    const QByteArray bytes = m_buffer.read(maxSize);
    if (m_buffer.atEnd()) {
        emit stateChanged(QAudio::IdleState);
        m_timer->stop();
    }
    return bytes;
}

void FileAudioInput::setBufferSize(int size) {
    m_buffer.buffer().resize(size);
}
