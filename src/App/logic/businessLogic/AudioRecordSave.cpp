#include "logic/businessLogic/AudioRecordSave.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "logic/businessLogic/SaveGate.h"
#include "logic/businessLogic/login/LoginBL.h"
#include "logic/client/MainClient.h"
#include "logic/client/UserVO.h"
#include "logic/common/OssCloudHelper.h"
#include "orm/http/DataInterceptor.h"
#include "systems/PrivateFiles.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"
#include "util/MediaHelper.h"
#include "util/OwnFiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSaveFile>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<int> g_recordReplyTimeoutMs{120000};

QMutex g_beforeUploadLock;
std::function<void(const QString&)>& beforeUpload() {
    static auto* step = new std::function<void(const QString&)>;
    return *step;
}

/// The record folder with every link resolved; empty when it is missing.
QString canonicalRecordFolder() {
    return QFileInfo(Configurations::get()->appConfig.defaultRecordPath).canonicalFilePath();
}

bool liesInside(const QString& canonical, const QString& folder) {
    return !folder.isEmpty() && canonical.startsWith(folder + QLatin1Char('/'));
}

/// Whether the pending folder is the record folder's own: a link that leads elsewhere would
/// have notes read, written, renamed and removed there.
bool pendingFolderIsOwn() {
    const QString pending = QFileInfo(AudioRecordSave::pendingFolder()).canonicalFilePath();
    if (liesInside(pending, canonicalRecordFolder()))
        return true;
    QLOG_WARN() << "AudioRecordSave: the pending folder" << AudioRecordSave::pendingFolder()
                << "does not lie inside the record folder; no note is read or written there";
    return false;
}

QString saveText(const char* key, const char* defaultText) {
    return LangHelper::getUIString(QString::fromUtf8(key), QString::fromUtf8(defaultText));
}

/// The process's running saves. Never destroyed: a save the quit abandoned may still end while
/// the process's statics go.
struct RecordSaveRegistry {
    QMutex lock;
    QWaitCondition ended;
    QStringList running; // their WAV paths
    /// WAVs whose record post went out in this run and had no answer in time: the backend may
    /// have stored it, so this run does not post it again (the next start does).
    QSet<QString> unanswered;
};

RecordSaveRegistry& recordSaves() {
    static RecordSaveRegistry* r = new RecordSaveRegistry;
    return *r;
}

/// One save's end, reached once whichever way it comes (reply, refusal, time-out).
struct RecordSaveState {
    AudioRecordSave::Job job;
    QString notePath;
    std::atomic<bool> over{false};

    void onGui(std::function<void()> work) {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
    }
    void progress(const QString& message) {
        if (job.progress)
            onGui([report = job.progress, message] { report(message); });
    }
    /// On any thread. The note goes only with an answered post (`answered`).
    void end(int code, const QString& message, bool answered) {
        if (over.exchange(true)) {
            // An answer after the time-out still settles the record: the next start must not
            // post it a second time.
            if (answered && !notePath.isEmpty() && QFile::remove(notePath)) {
                QLOG_INFO() << "AudioRecordSave: a late answer to the record post of" << job.wavPath
                            << "; its note is removed";
                RecordSaveRegistry& r = recordSaves();
                QMutexLocker lock(&r.lock);
                r.unanswered.remove(job.wavPath);
            }
            return;
        }
        if (answered && !notePath.isEmpty())
            QFile::remove(notePath);
        if (job.finished)
            onGui([finished = job.finished, record = job.record, code, message] {
                finished(record, code, message);
            });
        RecordSaveRegistry& r = recordSaves();
        QMutexLocker lock(&r.lock);
        r.running.removeOne(job.wavPath);
        r.ended.wakeAll();
    }
};

QString recordNoteFor(const QString& wavPath) {
    return AudioRecordSave::pendingFolder() + QLatin1Char('/') + QFileInfo(wavPath).fileName() +
           QStringLiteral(".json");
}

bool writeRecordNote(const QString& path, const AudioRecordSave::Job& job) {
    AppHelper::mkpath(AudioRecordSave::pendingFolder());
    if (!pendingFolderIsOwn())
        return false;
    QJsonObject note;
    note.insert(QStringLiteral("wavPath"), job.wavPath);
    note.insert(QStringLiteral("record"), QJsonDocument::fromJson(job.record.toJson()).object());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(note).toJson(QJsonDocument::Compact)) < 0 || !file.commit()) {
        QLOG_WARN() << "AudioRecordSave: the note of" << job.wavPath
                    << "cannot be written:" << file.errorString();
        return false;
    }
    return true;
}

/// The WAV of the run's PCM; false (with the state ended) when there is none to save.
bool makeRecordWave(RecordSaveState& state) {
    AudioRecordSave::Job& job = state.job;
    AppHelper::mkpath(QFileInfo(job.wavPath).absolutePath());
    WavHeader header;
    header.channels = 1;
    header.sampleRate = 16000;
    header.bitsPerSample = 16;
    if (!MediaHelper::pcmToWav(header, job.pcmPath, job.wavPath)) {
        QLOG_WARN() << "生成wav文件失败, 可能的原因: 没有pcm文件, pcm文件为空等等";
        // Samples that could not be written are kept; an empty capture is not.
        if (QFileInfo(job.pcmPath).size() == 0)
            QFile::remove(job.pcmPath);
        state.end(1, saveText("scypwjsb", "生成音频文件失败"), true);
        return false;
    }
    // The WAV holds the samples now.
    QFile::remove(job.pcmPath);
    const quint32 seconds = header.byteRate ? header.dataSize / header.byteRate : 0;
    if (seconds == 0) {
        QLOG_WARN() << "录音时长为0, 不再上传录音记录!";
        state.end(1, saveText("lyscwl", "录音时长为0, 录音记录无效"), true);
        return false;
    }
    job.record.duration = QString::number(seconds);
    // The file just written is the one the upload may send.
    struct stat written {};
    if (::lstat(QFile::encodeName(job.wavPath).constData(), &written) == 0) {
        job.checkedDevice = quint64(written.st_dev);
        job.checkedInode = quint64(written.st_ino);
    }
    return true;
}

/// Opens the save's WAV for its upload without following a link, and only while it is the
/// file its check found: a regular file of this user's with one name, of the checked device
/// and inode. Why it is not sent, or empty; `missing` for a WAV that is not there.
QString openCheckedWave(const AudioRecordSave::Job& job, QFile& wav, bool& missing) {
    missing = false;
    struct stat info {};
    if (!PrivateFiles::openNoFollow(job.wavPath, wav, info)) {
        missing = errno == ENOENT;
        return errno == ELOOP ? QStringLiteral("it is a link now")
                              : QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("it is no regular file now");
    if (info.st_uid != ::geteuid())
        return QStringLiteral("it is another user's");
    if (info.st_nlink != 1)
        return QStringLiteral("it has other names");
    if (job.checkedInode == 0 || quint64(info.st_dev) != job.checkedDevice ||
        quint64(info.st_ino) != job.checkedInode)
        return QStringLiteral("it is not the file that was checked");
    return QString();
}

/// Whether a failed post was answered by the backend itself: its envelope always carries its
/// code text ("rc", or "resp_code"), which no transport failure and no body other than the
/// envelope gives.
bool isBackendAnswer(const HttpRequest::Response& response) {
    return !response.code.isEmpty();
}

void postRecordSave(const std::shared_ptr<RecordSaveState>& state) {
    const AudioRecordVO record = state->job.record;
    state->onGui([state, record] {
        MainClient::instance()
            ->saveRecord(record)
            ->success([state](const HttpRequest::Response&, const AudioRecordVO&) {
                state->end(0, QString(), true);
            })
            ->fail([state](const HttpRequest::Response& response, int) {
                QLOG_WARN() << "录音记录上传服务器端失败"
                            << QStringLiteral(" status : %1; msg : %2; rc : %3; data: %4 ")
                                   .arg(response.status)
                                   .arg(response.msg, response.code, response.data);
                // A refused connection, a proxy's error page or a reply cut short never reached
                // the backend's answer: the record may not be stored, so its note stays.
                const bool answered = isBackendAnswer(response);
                if (!answered)
                    QLOG_WARN() << "AudioRecordSave: the record post of" << state->job.wavPath
                                << "got no answer of the backend; its note stays for the next "
                                   "start or login";
                state->end(1, saveText("lyjlbcsb", "录音记录保存失败"), answered);
            });
        QTimer::singleShot(g_recordReplyTimeoutMs.load(), QCoreApplication::instance(), [state] {
            if (state->over)
                return;
            QLOG_WARN() << "No answer to the record post of" << state->job.wavPath << "within"
                        << g_recordReplyTimeoutMs.load() << "ms; its note stays for the next start";
            {
                RecordSaveRegistry& r = recordSaves();
                QMutexLocker lock(&r.lock);
                r.unanswered.insert(state->job.wavPath);
            }
            state->end(1, saveText("lyjlbcsb", "录音记录保存失败"), false);
        });
    });
}

void runRecordSave(const std::shared_ptr<RecordSaveState>& state) {
    AudioRecordSave::Job& job = state->job;
    if (!job.pcmPath.isEmpty() && !makeRecordWave(*state))
        return;
    // A logged-out user keeps the WAV here; nothing goes to the backend.
    if (!job.loggedIn) {
        QLOG_WARN() << "用户未登录或者登录状态不对, 记录不上传";
        state->end(AudioRecordSave::kKeptHere, saveText("yhwdl", "用户未登录或者登录状态不对!"),
                   true);
        return;
    }
    state->progress(saveText("scypwjdyd", "上传音频文件到云端..."));
    if (!job.notePath.isEmpty()) {
        // Taken up from its note, which stays until the post is answered.
        state->notePath = job.notePath;
    } else {
        state->notePath = recordNoteFor(job.wavPath);
        if (!writeRecordNote(state->notePath, job))
            state->notePath.clear();
    }
    // The process is ending: the note and the WAV are for the next start.
    if (SaveGate::closed()) {
        QLOG_INFO() << "AudioRecordSave: the process ends; the save of" << job.wavPath
                    << "stops before its upload";
        state->end(1, saveText("lyjlbcsb", "录音记录保存失败"), false);
        return;
    }

    {
        QMutexLocker lock(&g_beforeUploadLock);
        if (beforeUpload())
            beforeUpload()(job.wavPath);
    }
    QString url;
    QFile wav;
    bool missing = false;
    const QString refused = openCheckedWave(job, wav, missing);
    if (missing) {
        QLOG_ERROR_STAT("上传云端时, Wave文件不存在 : " << job.wavPath);
    } else if (!refused.isEmpty()) {
        QLOG_WARN() << "AudioRecordSave: the WAV" << job.wavPath << "is not sent:" << refused;
        QLOG_ERROR_STAT("上传云端时, Wave文件打开无效 : " << job.wavPath);
    } else {
        // Sent from the descriptor just checked, never reopened by its name.
        url = OssCloudHelper::upload(QFileInfo(job.wavPath).fileName(), wav);
        if (url.isEmpty())
            QLOG_ERROR_STAT("上传云端失败。" << job.wavPath);
    }
    wav.close();
    job.record.attr1 = url;
    if (SaveGate::closed()) {
        QLOG_INFO() << "AudioRecordSave: the process ends; the save of" << job.wavPath
                    << "stops before its record post";
        state->end(1, saveText("lyjlbcsb", "录音记录保存失败"), false);
        return;
    }
    QLOG_DEBUG() << "提交录音记录到数据库";
    state->progress(saveText("bclyjl", "保存录音记录数据..."));
    postRecordSave(state);
}

} // namespace

QString AudioRecordSave::pendingFolder() {
    return Configurations::get()->appConfig.defaultRecordPath + QStringLiteral("/pending");
}

int AudioRecordSave::replyTimeoutMs() {
    return g_recordReplyTimeoutMs;
}

void AudioRecordSave::setReplyTimeoutMs(int milliseconds) {
    g_recordReplyTimeoutMs = milliseconds;
}

void AudioRecordSave::setBeforeUpload(std::function<void(const QString& wavPath)> step) {
    QMutexLocker lock(&g_beforeUploadLock);
    beforeUpload() = std::move(step);
}

void AudioRecordSave::launch(Job job) {
    auto state = std::make_shared<RecordSaveState>();
    state->job = std::move(job);
    {
        RecordSaveRegistry& r = recordSaves();
        QMutexLocker lock(&r.lock);
        r.running.append(state->job.wavPath);
    }
    QThread* thread = QThread::create([state] {
        // Held for the whole run: the process's end waits for it.
        const SaveGate::Pass pass(QStringLiteral("the save of the recording ") +
                                  state->job.wavPath);
        // The process is ending: nothing it has may be touched (its note, if any, stays).
        if (!pass)
            return;
        try {
            runRecordSave(state);
        } catch (...) {
            QLOG_FATAL() << "录音或字幕停止时出现异常!";
            state->end(1, saveText("lyjlbcsb", "录音记录保存失败"), false);
        }
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

int AudioRecordSave::running() {
    RecordSaveRegistry& r = recordSaves();
    QMutexLocker lock(&r.lock);
    return r.running.size();
}

int AudioRecordSave::waitForRunning(int timeoutMs) {
    RecordSaveRegistry& r = recordSaves();
    QMutexLocker lock(&r.lock);
    QDeadlineTimer deadline(qMax(0, timeoutMs));
    while (!r.running.isEmpty()) {
        if (!r.ended.wait(&r.lock, deadline))
            break;
    }
    for (const QString& wav : qAsConst(r.running))
        QLOG_WARN() << "Quit: the save of" << wav << "has not ended within" << timeoutMs
                    << "ms; its WAV and note stay for the next start";
    return r.running.size();
}

namespace {

/// Why the WAV a note names is not one of the record folder's recordings; empty when it is:
/// a regular file of this user's with one name only, inside the record folder once every link
/// is resolved. `found` gets its status.
QString refusedRecording(const QString& wavPath, struct stat& found) {
    if (wavPath.isEmpty())
        return QStringLiteral("it names no WAV");
    const QString folder = canonicalRecordFolder();
    const QFileInfo wav(wavPath);
    if (wav.isSymLink())
        return QStringLiteral("its WAV is a link");
    const QString canonical = wav.canonicalFilePath();
    if (canonical.isEmpty())
        return QStringLiteral("its WAV is missing");
    if (!liesInside(canonical, folder))
        return QStringLiteral("its WAV lies outside the record folder");
    if (::lstat(QFile::encodeName(canonical).constData(), &found) != 0 || !S_ISREG(found.st_mode))
        return QStringLiteral("its WAV is no regular file");
    if (found.st_uid != ::geteuid())
        return QStringLiteral("its WAV is another user's");
    if (found.st_nlink != 1)
        return QStringLiteral("its WAV has other names");
    return QString();
}

} // namespace

void AudioRecordSave::takeUpLeftovers(QObject* context) {
    // Once the loop runs: the saves post on the GUI thread.
    QTimer::singleShot(0, context, [] { resumeLeftovers(); });
    QObject::connect(LoginBL::instance(), &ILoginBL::userLogin, context,
                     [](UserVO*) { resumeLeftovers(); });
}

int AudioRecordSave::resumeLeftovers() {
    ILoginBL* login = LoginBL::instance();
    // A user stored by an earlier run is no login (the dispatcher still asks for one), but
    // their recordings are theirs to save.
    const qint64 userId = login->user ? login->user->id : ILoginBL::storedUserId();
    const QDir folder(pendingFolder());
    if (!folder.exists() || !pendingFolderIsOwn())
        return 0;
    const QStringList notes =
        folder.entryList({QStringLiteral("*.wav.json")}, QDir::Files, QDir::Name);
    if (notes.isEmpty())
        return 0;
    if (userId <= 0) {
        QLOG_INFO() << "AudioRecordSave:" << notes.size()
                    << "unsaved recordings wait for a logged-in user";
        return 0;
    }
    int resumed = 0;
    int waiting = 0;
    for (const QString& name : notes) {
        const QString path = folder.filePath(name);
        QFile file;
        struct stat noteStatus {};
        const bool opened = PrivateFiles::openNoFollow(path, file, noteStatus);
        // A link would have another file read as a note, and renamed or removed as one.
        if (opened ? !S_ISREG(noteStatus.st_mode) : errno == ELOOP) {
            QLOG_WARN() << "AudioRecordSave: the note" << path
                        << "is a link or no regular file; it is not read";
            continue;
        }
        const QJsonObject note =
            opened ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
        file.close();
        const QString wavPath = note.value(QStringLiteral("wavPath")).toString();
        // Only a recording of the record folder is sent, whatever the note says; and only a
        // note of the save's own name, which its answered post removes.
        struct stat checked {};
        QString refused = refusedRecording(wavPath, checked);
        if (refused.isEmpty() && name != QFileInfo(wavPath).fileName() + QStringLiteral(".json"))
            refused = QStringLiteral("it is not named after its WAV");
        if (refused.isEmpty() && !note.value(QStringLiteral("record")).isObject())
            refused = QStringLiteral("it holds no record");
        if (!refused.isEmpty()) {
            QLOG_WARN() << "AudioRecordSave: the note" << path
                        << "names no recording here:" << refused;
            OwnFiles::keepAside(path);
            continue;
        }
        const AudioRecordVO record(note.value(QStringLiteral("record")).toObject());
        if (record.userid != userId) {
            ++waiting;
            continue;
        }
        {
            RecordSaveRegistry& r = recordSaves();
            QMutexLocker lock(&r.lock);
            // Already on its way (a start and a login close together), or posted in this run
            // without an answer.
            if (r.running.contains(wavPath) || r.unanswered.contains(wavPath))
                continue;
        }
        Job job;
        job.record = record;
        job.wavPath = wavPath;
        job.notePath = path;
        job.checkedDevice = quint64(checked.st_dev);
        job.checkedInode = quint64(checked.st_ino);
        job.loggedIn = true;
        QLOG_INFO() << "AudioRecordSave: taking up the save of" << wavPath;
        launch(std::move(job));
        ++resumed;
    }
    if (waiting > 0)
        QLOG_INFO() << "AudioRecordSave:" << waiting << "unsaved recordings wait for their user";
    return resumed;
}
