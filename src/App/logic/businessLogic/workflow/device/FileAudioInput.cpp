/*
 * Imitates an audio input from files. `start` loads one .pcm file from the test-data folder into a
 * buffer, reports active and starts a timer whose ticks emit notify. Each `read` then hands out
 * the next bytes; at the end it reports idle, stops the timer and moves the process-wide counter
 * on. With no file, `start` reports idle on a later turn of the event loop instead, and a `stop`
 * before then cancels that report.
 */
#include "logic/businessLogic/workflow/device/FileAudioInput.h"

#include "config/Configurations.h"
#include "util/AppHelper.h"

#include "QsLog.h"

#include <QDir>
#include <QFile>

#include <atomic>

namespace {
// Index into the sorted file list; `start` wraps it back to 0 once it runs past the list, so with
// 3 files the fourth run plays the first again.
std::atomic<int> g_fileCounter{0};
}

FileAudioInput::FileAudioInput() : m_timer(new QTimer(this)) {
    connect(m_timer, &QTimer::timeout, this, &FileAudioInput::notify);
}

FileAudioInput::~FileAudioInput() = default;

void FileAudioInput::setBufferSize(int bytes) {
    // Negative sizes become 0.
    m_buffer.buffer().resize(qMax(0, bytes));
}

void FileAudioInput::setNotifyInterval(int milliseconds) {
    m_notifyInterval = milliseconds;
}

QStringList FileAudioInput::testFiles() {
    const QDir dir(AppHelper::instance()->GetAppDataPath() + QStringLiteral("/testdata"));
    QStringList files;
    for (const QString& name :
         dir.entryList({QStringLiteral("*.pcm")}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        files << dir.filePath(name);
    return files;
}

int FileAudioInput::fileCounter() {
    return g_fileCounter;
}

void FileAudioInput::start() {
    // Cleared at each start; the device's idle handler sets it again when a file ends.
    Configurations::get()->appConfig.testDataFinished = false;
    // The previous buffer is closed first, since QBuffer refuses setData while open.
    m_buffer.close();
    const QStringList files = testFiles();
    if (files.isEmpty()) {
        QLOG_WARN() << "No test data: no .pcm file in"
                    << AppHelper::instance()->GetAppDataPath() + QStringLiteral("/testdata");
        m_buffer.setData(QByteArray());
        m_idlePending = true;
        QMetaObject::invokeMethod(
            this,
            [this]() {
                if (!m_idlePending)
                    return;
                m_idlePending = false;
                emit stateChanged(QAudio::IdleState);
            },
            Qt::QueuedConnection);
        return;
    }
    if (g_fileCounter >= files.size() || g_fileCounter < 0)
        g_fileCounter = 0;
    QFile file(files.at(g_fileCounter));
    // A file that cannot be opened plays as empty data: the first tick's read is already at the
    // end and reports idle.
    m_buffer.setData(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    m_buffer.open(QIODevice::ReadOnly);
    emit stateChanged(QAudio::ActiveState);
    // Each tick emits notify, on which the owner calls `read`.
    m_timer->start(m_notifyInterval);
}

void FileAudioInput::stop() {
    m_idlePending = false;
    m_buffer.close();
    emit stateChanged(QAudio::StoppedState);
    m_timer->stop();
}

QByteArray FileAudioInput::read(qint64 maximum) {
    const QByteArray bytes = m_buffer.read(maximum);
    // Only reaching the end advances the counter, so a stop before the end replays the same file
    // next time.
    if (m_buffer.atEnd()) {
        ++g_fileCounter;
        emit stateChanged(QAudio::IdleState);
        m_timer->stop();
    }
    return bytes;
}
