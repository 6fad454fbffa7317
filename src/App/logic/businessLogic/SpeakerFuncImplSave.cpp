// The meeting's save steps (on its save thread) and the record post with its replies (on the
// GUI thread).
#include "logic/businessLogic/SpeakerFuncImpl.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "device/DeviceServices.h"
#include "form/floating/MeetingHelper.h"
#include "logic/client/AudioRecordVO.h"
#include "logic/client/MainClientV2.h"
#include "logic/common/OssCloudHelper.h"
#include "orm/data/Response.h"
#include "orm/http/DataInterceptor.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"
#include "util/MediaHelper.h"
#include "util/WavHeader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QThread>
#include <QtEndian>

#include <algorithm>

namespace {

QDateTime localNow() {
    return QDateTime::fromMSecsSinceEpoch(DeviceServices::instance().currentMSecs());
}

QString machineId() {
    return DeviceServices::instance().macAddress().remove(QLatin1Char(':'));
}

/// The record folder's month folder, made when missing.
QString monthFolder(const QDateTime& now) {
    const QString folder = Configurations::get()->appConfig.defaultRecordPath + QLatin1Char('/') +
                           now.toString(QStringLiteral("yyyy-MM"));
    AppHelper::mkpath(folder);
    return folder;
}

} // namespace

void SpeakerFuncImpl::setStorageUpload(StorageUpload upload) {
    OssCloudHelper::setUploader(std::move(upload));
}

bool SpeakerFuncImpl::saveAllChatList(const SaveThread::Meeting& meeting, QString& chatJson) {
    const QDateTime now = localNow();
    const QString path =
        monthFolder(now) + QStringLiteral("/%1_%2.json")
                               .arg(machineId(), now.toString(QStringLiteral("yyyyMMddhhmmss")));
    QVector<ChatInfo> lines;
    if (meeting.chatEnable)
        lines += meeting.speakerLines;
    lines += meeting.recordLines;
    QLOG_DEBUG() << "speaker len: " << (meeting.chatEnable ? meeting.speakerLines.size() : 0)
                 << " record len: " << meeting.recordLines.size() << " all len: " << lines.size();
    std::stable_sort(lines.begin(), lines.end(),
                     [](const ChatInfo& a, const ChatInfo& b) { return a.time < b.time; });
    QJsonArray array;
    for (const ChatInfo& line : qAsConst(lines))
        array.append(line.toJson());
    chatJson = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        QLOG_DEBUG() << " Failed to open file " << path << " for writing.";
        return false;
    }
    file.write(chatJson.toUtf8());
    file.write("\n");
    if (!file.commit()) {
        QLOG_DEBUG() << " Failed to write file " << path << ":" << file.errorString();
        return false;
    }
    QLOG_DEBUG() << path << " written successfully.";
    return true;
}

QByteArray SpeakerFuncImpl::mixToStereo(const QByteArray& micPcm, const QByteArray& speakerPcm) {
    const int m = micPcm.size() / 2;
    const int c = speakerPcm.size() / 2;
    const int n = std::max(m, c);
    QByteArray stereo(n * 4, '\0');
    const uchar* mic = reinterpret_cast<const uchar*>(micPcm.constData());
    const uchar* spk = reinterpret_cast<const uchar*>(speakerPcm.constData());
    uchar* out = reinterpret_cast<uchar*>(stereo.data());
    for (int i = 0; i < n; ++i) {
        const qint16 left =
            i < m ? qFromLittleEndian<qint16>(mic + 2 * i) : qFromLittleEndian<qint16>(spk + 2 * i);
        const qint16 right = i < c ? qFromLittleEndian<qint16>(spk + 2 * i) : left;
        qToLittleEndian<qint16>(left, out + 4 * i);
        qToLittleEndian<qint16>(right, out + 4 * i + 2);
    }
    return stereo;
}

bool SpeakerFuncImpl::mix2PcmsToStereo(SaveThread::Meeting& meeting, const QByteArray& micPcm,
                                       const QByteArray& speakerPcm, QString& wavePath) {
    const QByteArray stereo = mixToStereo(micPcm, speakerPcm);
    const QDateTime now = localNow();
    const QString ts = now.toString(QStringLiteral("yyyyMMddhhmmss"));
    // A fresh data root has no raw folder yet; without it no meeting could be saved.
    const QString rawFolder =
        AppHelper::instance()->GetAppDataPath() + QStringLiteral("/record/rawdata");
    AppHelper::mkpath(rawFolder);
    const QString rawPath = rawFolder + QLatin1Char('/') + ts + QStringLiteral(".pcm");
    {
        QFile raw(rawPath);
        if (!raw.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            QLOG_WARN() << "Fail to write raw file for testing";
            return false;
        }
        const qint64 written = raw.write(stereo);
        QLOG_DEBUG() << rawPath << " mix witten : " << written;
        if (written != stereo.size()) {
            QLOG_WARN() << "Fail to write raw file for testing";
            return false;
        }
    }

    wavePath = monthFolder(now) + QStringLiteral("/%1_%2.wav").arg(machineId(), ts);
    WavHeader header;
    header.channels = 2;
    header.sampleRate = 16000;
    header.bitsPerSample = 16;
    if (!MediaHelper::pcmToWav(header, rawPath, wavePath)) {
        QLOG_WARN() << "生成wav文件失败, 可能的原因: 没有pcm文件, pcm文件为空等等";
        DeviceServices::instance().showToast(
            0,
            LangHelper::getUIString(QStringLiteral("scypwjsb"), QStringLiteral("生成音频文件失败")),
            2000);
        return false;
    }
    // The WAV holds the same samples; keep the raw copy only when raw dumps are wanted.
    if (!Configurations::get()->appConfig.enableRawFileSave)
        QFile::remove(rawPath);
    meeting.duration = header.byteRate ? int(header.dataSize / header.byteRate) : 0;
    if (meeting.duration <= 0) {
        QLOG_WARN() << "录音时长为0, 不再上传录音记录!";
        DeviceServices::instance().showToast(
            0,
            LangHelper::getUIString(QStringLiteral("lyscwl"),
                                    QStringLiteral("录音时长为0, 录音记录无效")),
            2000);
        return false;
    }
    return true;
}

bool SpeakerFuncImpl::uploadRecord(const SaveThread::Meeting& meeting, QString chatJson,
                                   QString wavePath, SaveThread* thread) {
    const QString name = wavePath.mid(wavePath.lastIndexOf(QLatin1Char('/')) + 1);
    QVariantMap record;
    record.insert(QStringLiteral("recordTime"),
                  localNow().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    record.insert(QStringLiteral("content"), chatJson);
    record.insert(QStringLiteral("channalname"), QStringLiteral("1"));
    record.insert(QStringLiteral("filename"), name);
    record.insert(QStringLiteral("filepath"), name);
    record.insert(QStringLiteral("duration"), QString::number(meeting.duration));
    record.insert(QStringLiteral("attr2"), QStringLiteral("9"));
    QLOG_DEBUG() << "Wav filePath : " << wavePath << "name : " << name;

    QString url;
    bool uploaded = false;
    QFile wave(wavePath);
    if (!wave.exists()) {
        QLOG_ERROR_STAT("上传云端时, Wave文件不存在 : " << wavePath);
    } else if (!wave.open(QIODevice::ReadOnly)) {
        QLOG_ERROR_STAT("上传云端时, Wave文件打开无效 : " << wavePath);
    } else {
        const QByteArray bytes = wave.readAll();
        url = OssCloudHelper::upload(name, bytes);
        QLOG_DEBUG() << "生成oss Url : " << url;
        if (url.isEmpty())
            QLOG_ERROR_STAT("上传云端失败。" << wavePath);
        uploaded = !url.isEmpty();
    }
    wave.close();
    record.insert(QStringLiteral("attr1"), url);
    QLOG_DEBUG() << "提交录音记录到数据库";

    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QLOG_DEBUG() << "Current code is running in the main thread.";
        doUploadRecordToServer(record, chatJson, wavePath, url, meeting.startTime, meeting.duration,
                               thread);
    } else {
        QLOG_DEBUG() << "Current code is running in a worker thread.";
        emit uploadRecordToServer(record, chatJson, wavePath, url, meeting.startTime,
                                  meeting.duration, thread);
    }
    return uploaded;
}

void SpeakerFuncImpl::doUploadRecordToServer(QVariantMap record, QString strChatList,
                                             QString waveFilePath, QString ossPath,
                                             qint64 startTime, int duration,
                                             QPointer<SaveThread> thread) {
    m_duration = duration;
    QPointer<MeetingHelper> helper = m_meetingHelper;
    auto wake = [thread] {
        if (thread)
            emit thread->signalReceived();
    };
    MainClientV2::instance()
        ->uploadRecord(record)
        ->success([=](const HttpRequest::Response&, const AudioRecordVO& saved) {
            QLOG_DEBUG() << "录音记录上传服务器端成功，更新本地数据库记录";
            if (helper)
                helper->saveRecord(waveFilePath, strChatList, duration, saved.id, ossPath,
                                   startTime);
            DeviceServices::instance().showToast(
                0, LangHelper::getUIString(QStringLiteral("tijiaocg"), QStringLiteral("提交成功!")),
                2000);
            wake();
        })
        ->fail([=](const HttpRequest::Response& response, int) {
            if (helper)
                helper->saveRecord(waveFilePath, strChatList, duration, QString(), ossPath,
                                   startTime);
            QLOG_WARN() << "录音记录上传服务器端失败"
                        << QStringLiteral(" status : %1; msg : %2; rc : %3; data: %4 ")
                               .arg(response.status)
                               .arg(response.msg, response.code, response.data);
            DeviceServices::instance().showToast(
                0,
                LangHelper::getUIString(QStringLiteral("lyjlbcsb"),
                                        QStringLiteral("录音记录保存失败")),
                2000);
            wake();
        });
}
