/*
 * A write-only QIODevice that an audio input pushes into: each chunk is appended to a PCM file
 * under the data root's record/temp folder and then handed to the data callback. setFileName
 * prepares the file without opening it. start opens the device and the file, naming the file with
 * a fresh UUID if none was prepared. stop closes both.
 */
#include "logic/businessLogic/workflow/device/v1/AudioFile.h"

#include "QsLog.h"
#include "TUI.h"
#include "device/DeviceServices.h"
#include "util/AppHelper.h"

#include <QFile>
#include <QFileInfo>

AudioFile::AudioFile() : QIODevice(nullptr) {}

AudioFile::~AudioFile() {
    if (isOpen())
        QIODevice::close();
    releaseFile();
    m_dataCallback = nullptr;
}

QString AudioFile::pathFor(const QString& name) {
    return AppHelper::instance()->GetAppDataPath() + QStringLiteral("/record/temp/") +
           QStringLiteral("%1.pcm").arg(name);
}

void AudioFile::releaseFile() {
    if (!m_file)
        return;
    if (m_file->isOpen())
        m_file->close();
    m_file.reset();
}

void AudioFile::setFileName(const QString& name) {
    releaseFile();
    m_file = std::make_unique<QFile>(pathFor(name));
}

void AudioFile::start() {
    // If the device itself fails to open, start only shows a toast and still goes on to prepare
    // and open the file.
    if (!isOpen() && !open(QIODevice::WriteOnly)) {
        QLOG_TRACE() << "音频IO(AudioFile)打开失败";
        DeviceServices::instance().showToast(
            2, TUI::tr("创建或写入文件失败, 请修改文件权限或者将程序安装到非系统盘!"), 2000);
    }
    if (!m_file)
        setFileName(AppHelper::createUuid());
    // Closing first lets start be called again on a file that is already open; Truncate then
    // empties it.
    if (m_file->isOpen())
        m_file->close();
    // The folder is made at start-up; one removed since must not cost the recording.
    AppHelper::mkpath(QFileInfo(m_file->fileName()).absolutePath());
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        QLOG_TRACE() << "pcm缓存文件" << m_file->fileName() << "打开失败";
    QLOG_DEBUG() << "start:  open file:" << m_file->fileName();
}

void AudioFile::stop() {
    if (isOpen())
        QIODevice::close();
    if (m_file && m_file->isOpen())
        m_file->close();
}

QString AudioFile::fileName() const {
    return m_file ? m_file->fileName() : QString();
}

void AudioFile::setDataCallback(DataCallback callback) {
    m_dataCallback = std::move(callback);
}

qint64 AudioFile::writeData(const char* data, qint64 len) {
    // Null data, an empty chunk or a closed file skips the write, but the callback still runs with
    // the same arguments.
    if (data && len > 0 && m_file && m_file->isOpen())
        m_file->write(data, len);
    if (m_dataCallback)
        m_dataCallback(data, len);
    return len;
}

qint64 AudioFile::readData(char*, qint64) {
    return 0;
}
