// The hand-over of an ended meeting to its save thread, the save steps (on that thread) and the
// record post with its replies (on the GUI thread). The file is named after the meeting function:
// the meeting save's log lines carry its source path.
#include "logic/businessLogic/MeetingSaver.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "device/DeviceServices.h"
#include "form/floating/MeetingHelper.h"
#include "logic/businessLogic/SaveGate.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/businessLogic/workflow/chating/ChatImp.h"
#include "logic/businessLogic/workflow/device/PcmSpool.h"
#include "logic/client/AudioRecordVO.h"
#include "logic/client/MainClientV2.h"
#include "logic/common/OssCloudHelper.h"
#include "orm/data/Response.h"
#include "orm/http/DataInterceptor.h"
#include "util/AppHelper.h"
#include "util/HeldFileName.h"
#include "util/LogStat.h"
#include "util/MediaHelper.h"
#include "util/WavHeader.h"
#include "util/WavWriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

MeetingSaver::MeetingSaver(SpeakerFuncImpl* owner, QSharedPointer<MeetingHelper> helper)
    : m_owner(owner), m_helper(std::move(helper)) {}

QPointer<SaveThread> MeetingSaver::save(const EndedMeeting& ended) const {
    SaveThread::Meeting meeting;
    meeting.chatEnable = ended.chat;
    if (meeting.chatEnable && ended.speakerChat)
        meeting.speakerLines = ended.speakerChat->getChatList();
    if (ended.recordChat)
        meeting.recordLines = ended.recordChat->getChatList();
    meeting.micPcm = ended.micPcm;
    if (meeting.chatEnable)
        meeting.speakerPcm = ended.speakerPcm;
    meeting.startTime = ended.startTime;
    meeting.rowId = ended.row;
    meeting.helper = m_helper;
    meeting.owner = m_owner;
    return SaveThread::launch(std::move(meeting));
}

void MeetingSaver::setStorageUpload(StorageUpload upload) {
    OssCloudHelper::setUploader(std::move(upload));
}

bool MeetingSaver::saveAllChatList(const SaveThread::Meeting& meeting, QString& chatJson) {
    const QDateTime now = localNow();
    // Another meeting saved in the same second keeps its own transcript.
    const HeldFileName name = HeldFileName::take(
        monthFolder(now),
        QStringLiteral("%1_%2").arg(machineId(), now.toString(QStringLiteral("yyyyMMddhhmmss"))),
        QStringLiteral(".json"));
    const QString path = name.path();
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

    QFile file(path);
    if (name.isNull() || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        QLOG_DEBUG() << " Failed to open file " << path << " for writing.";
        return false;
    }
    const QByteArray text = chatJson.toUtf8() + "\n";
    const bool written = file.write(text) == text.size() && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        QLOG_DEBUG() << " Failed to write file " << path << ":" << file.errorString();
        // Only the file created here, which holds a part of the transcript.
        QFile::remove(path);
        return false;
    }
    QLOG_DEBUG() << path << " written successfully.";
    return true;
}

QByteArray MeetingSaver::mixToStereo(const QByteArray& micPcm, const QByteArray& speakerPcm) {
    const int m = micPcm.size() / 2;
    const int c = speakerPcm.size() / 2;
    const int n = std::max(m, c);
    QByteArray stereo(n * 4, '\0');
    const uchar* mic = reinterpret_cast<const uchar*>(micPcm.constData());
    const uchar* spk = reinterpret_cast<const uchar*>(speakerPcm.constData());
    uchar* out = reinterpret_cast<uchar*>(stereo.data());
    // A pointer-sized index: the byte offsets below are computed without narrowing.
    for (qsizetype i = 0; i < n; ++i) {
        const qint16 left =
            i < m ? qFromLittleEndian<qint16>(mic + 2 * i) : qFromLittleEndian<qint16>(spk + 2 * i);
        const qint16 right = i < c ? qFromLittleEndian<qint16>(spk + 2 * i) : left;
        qToLittleEndian<qint16>(left, out + 4 * i);
        qToLittleEndian<qint16>(right, out + 4 * i + 2);
    }
    return stereo;
}

namespace {

/// One of the meeting's two streams, read piece by piece up to the samples it held when the
/// mix began (chunks that still arrive after the stop are not waited for).
struct MeetingStreamReader {
    explicit MeetingStreamReader(const std::shared_ptr<PcmSpool>& spool)
        : samples(spool ? spool->size() / 2 : 0), file(samples > 0 ? spool->reader() : nullptr) {
        if (samples > 0 && !file)
            samples = 0;
    }
    /// The samples of frames [from, from + count), as far as the stream has them; false when
    /// the file gave fewer bytes than it holds.
    bool piece(qint64 from, qint64 count, QByteArray* out) {
        out->clear();
        const qint64 take = std::min(count, samples - from);
        if (take <= 0)
            return true;
        *out = file->read(take * 2);
        return out->size() == take * 2;
    }
    qint64 samples;
    std::unique_ptr<QFile> file;
};

/// The streams stay on disk when their save did not make a whole WAV, so nothing is lost.
void keepMeetingStreams(const SaveThread::Meeting& meeting) {
    for (const std::shared_ptr<PcmSpool>& spool : {meeting.micPcm, meeting.speakerPcm}) {
        if (spool && spool->size() > 0) {
            spool->keep();
            QLOG_WARN() << "The meeting's audio stays in" << spool->path();
        }
    }
}

void discardMeetingStreams(const SaveThread::Meeting& meeting) {
    for (const std::shared_ptr<PcmSpool>& spool : {meeting.micPcm, meeting.speakerPcm}) {
        if (spool)
            spool->discard();
    }
}

void meetingWavFailed(const SaveThread::Meeting& meeting) {
    QLOG_WARN() << "生成wav文件失败, 可能的原因: 没有pcm文件, pcm文件为空等等";
    keepMeetingStreams(meeting);
    DeviceServices::instance().showToast(
        0, LangHelper::getUIString(QStringLiteral("scypwjsb"), QStringLiteral("生成音频文件失败")),
        2000);
}

} // namespace

bool MeetingSaver::mix2PcmsToStereo(SaveThread::Meeting& meeting, QString& wavePath) {
    MeetingStreamReader mic(meeting.micPcm);
    MeetingStreamReader speaker(meeting.speakerPcm);
    const qint64 frames = std::max(mic.samples, speaker.samples);
    const QDateTime now = localNow();
    const QString ts = now.toString(QStringLiteral("yyyyMMddhhmmss"));
    meeting.duration = 0;

    std::unique_ptr<QFile> raw;
    if (Configurations::get()->appConfig.enableRawFileSave) {
        // A fresh data root has no raw folder yet.
        const QString rawFolder =
            AppHelper::instance()->GetAppDataPath() + QStringLiteral("/record/rawdata");
        AppHelper::mkpath(rawFolder);
        raw = std::make_unique<QFile>(rawFolder + QLatin1Char('/') + ts + QStringLiteral(".pcm"));
        if (!raw->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            QLOG_WARN() << "Fail to write raw file for testing";
            keepMeetingStreams(meeting);
            return false;
        }
    }

    // Another meeting saved in the same second keeps its own WAV.
    const HeldFileName name = HeldFileName::take(
        monthFolder(now), QStringLiteral("%1_%2").arg(machineId(), ts), QStringLiteral(".wav"));
    wavePath = name.path();
    if (frames == 0) {
        meetingWavFailed(meeting);
        return false;
    }
    WavHeader format;
    format.channels = 2;
    format.sampleRate = 16000;
    format.bitsPerSample = 16;
    WavWriter wav(format, wavePath);
    bool ok = wav.open();
    bool rawOk = true;
    QByteArray micPiece;
    QByteArray speakerPiece;
    for (qint64 at = 0; ok && at < frames; at += kMixPieceFrames) {
        // A long meeting's mix must not hold the end of the process: it stops between pieces,
        // and the WAV it began is not kept, so that nothing names a part of the meeting as the
        // whole. Its streams keep every sample.
        if (SaveGate::closed()) {
            QLOG_INFO() << "Process end: the mix of" << wavePath << "stops at frame" << at << "of"
                        << frames << "; the WAV is not kept";
            wav.discard();
            keepMeetingStreams(meeting);
            wavePath.clear();
            return false;
        }
        if (!mic.piece(at, kMixPieceFrames, &micPiece) ||
            !speaker.piece(at, kMixPieceFrames, &speakerPiece)) {
            QLOG_ERROR() << "Meeting mix: a stream could not be read back at frame" << at;
            ok = false;
            break;
        }
        const QByteArray stereo = mixToStereo(micPiece, speakerPiece);
        ok = wav.write(stereo.constData(), stereo.size());
        if (raw && rawOk)
            rawOk = raw->write(stereo) == stereo.size();
    }
    if (raw) {
        rawOk = rawOk && raw->flush();
        QLOG_DEBUG() << raw->fileName() << " mix witten : " << (rawOk ? frames * 4 : qint64(-1));
        if (!rawOk)
            QLOG_WARN() << "Fail to write raw file for testing";
    }
    ok = wav.finish() && ok;
    if (!ok) {
        meetingWavFailed(meeting);
        return false;
    }
    const qint64 seconds = wav.dataBytes() / wav.header().byteRate;
    meeting.duration = int(seconds);
    // A WAV that could not take the whole meeting (past the RIFF limit) or a stream that
    // lost chunks to a failed write: the streams stay for what the WAV lacks.
    const bool streamFailed = (meeting.micPcm && meeting.micPcm->failed()) ||
                              (meeting.speakerPcm && meeting.speakerPcm->failed());
    if (wav.truncated() || streamFailed)
        keepMeetingStreams(meeting);
    else
        discardMeetingStreams(meeting);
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

bool MeetingSaver::uploadRecord(const SaveThread::Meeting& meeting, QString chatJson,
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
        url = OssCloudHelper::upload(name, wavePath);
        QLOG_DEBUG() << "生成oss Url : " << url;
        if (url.isEmpty())
            QLOG_ERROR_STAT("上传云端失败。" << wavePath);
        uploaded = !url.isEmpty();
    }
    wave.close();
    // The process is ending: no event loop would run the post, and its answer finds nothing.
    if (SaveGate::closed()) {
        QLOG_INFO() << "Process end: the record of" << wavePath << "is not posted";
        return true;
    }
    record.insert(QStringLiteral("attr1"), url);
    QLOG_DEBUG() << "提交录音记录到数据库";

    // Everything the post needs goes by value: the meeting function may be gone by the time
    // it runs. While it exists, its signal carries the post as the program's other code sees it.
    const qint64 startTime = meeting.startTime;
    // Meetings of one second share their start time and may be answered in either order.
    const qint32 rowId = meeting.rowId;
    const int duration = meeting.duration;
    const QSharedPointer<MeetingHelper> helper = meeting.helper;
    const QPointer<SpeakerFuncImpl> owner = meeting.owner;
    const QPointer<SaveThread> guard(thread);
    auto post = [=] {
        if (owner)
            emit owner->uploadRecordToServer(record, chatJson, wavePath, url, startTime, rowId,
                                             duration, guard);
        else
            postRecord(record, chatJson, wavePath, url, startTime, rowId, duration, helper, guard);
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QLOG_DEBUG() << "Current code is running in the main thread.";
        post();
    } else if (app) {
        QLOG_DEBUG() << "Current code is running in a worker thread.";
        QMetaObject::invokeMethod(app, post, Qt::QueuedConnection);
    }
    return uploaded;
}

void MeetingSaver::postRecord(QVariantMap record, QString strChatList, QString waveFilePath,
                              QString ossPath, qint64 startTime, qint32 rowId, int duration,
                              QSharedPointer<MeetingHelper> helper, QPointer<SaveThread> thread) {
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
                                   startTime, rowId);
            DeviceServices::instance().showToast(
                0, LangHelper::getUIString(QStringLiteral("tijiaocg"), QStringLiteral("提交成功!")),
                2000);
            wake();
        })
        ->fail([=](const HttpRequest::Response& response, int) {
            if (helper)
                helper->saveRecord(waveFilePath, strChatList, duration, QString(), ossPath,
                                   startTime, rowId);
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
