/*
 * Final handler of the recording chain. Each start replaces the shared Run record. Finished
 * recognition results and their translations are appended to that run, and stop copies the
 * captured PCM, category, token and raw-dump path into it. 800 ms after a stop, a RecordImpThread
 * is started for that run. saveWave turns a run into a dated mono WAV. uploadRecord uploads the
 * WAV and builds the record map, which doUploadRecordToServer stores locally and posts to the
 * backend. m_savesDue and m_threads keep a released handler alive until its saves have ended.
 */
#include "logic/businessLogic/workflow/recording/RecordImp.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceServices.h"
#include "device/mouse/zorvikmouse/ZorvikMouseSetting.h"
#include "device/pointer/common/PointerSetting.h"
#include "form/floating/TypingMicDialog.h"
#include "logic/businessLogic/AsrEngine/AsrResult.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/workflow/NodeType.h"
#include "logic/businessLogic/workflow/WorkData.h"
#include "logic/businessLogic/workflow/recording/RecordImpThread.h"
#include "logic/client/AudioRecordVO.h"
#include "logic/client/MainClientV2.h"
#include "logic/client/QxDbClient.h"
#include "logic/client/TranslationClient.h"
#include "logic/common/OssCloudHelper.h"
#include "orm/data/Response.h"
#include "orm/http/DataInterceptor.h"
#include "util/AppHelper.h"
#include "util/HeldFileName.h"
#include "util/LogStat.h"
#include "util/MediaHelper.h"
#include "util/WavHeader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace {

// Shows, as a level-0 toast for 2000 ms, the UI string that LangHelper gives for the key and its
// default text.
void toast(const char* key, const char* defaultText) {
    DeviceServices::instance().showToast(
        0, LangHelper::getUIString(QString::fromUtf8(key), QString::fromUtf8(defaultText)), 2000);
}

// Returns false while no application object exists, so callers then take their cross-thread path.
bool onMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

// Copies the text under the run's mutex, because results and translations are appended from other
// threads.
QString RecordImp::Run::text() const {
    QMutexLocker lock(&mutex);
    return recordText;
}

QString RecordImp::Run::translation() const {
    QMutexLocker lock(&mutex);
    return translatedText;
}

// A run exists before the first start, so currentRun never returns null.
RecordImp::RecordImp() : m_run(RunPointer::create()) {
    m_micDialog = std::make_unique<TypingMicDialog>(7, true, nullptr);
    m_micDialog->hide();
    // The bar update comes first, before any receiver the owner adds.
    connect(this, &RecordImp::recordingVol, this, &RecordImp::recordingVolStatus,
            Qt::DirectConnection);
    connect(this, &RecordImp::uploadRecordToServer, this, &RecordImp::doUploadRecordToServer);
}

// Waits for each save thread before deleting it, so no thread outlives the handler it was given.
RecordImp::~RecordImp() {
    for (std::unique_ptr<RecordImpThread>& thread : m_threads) {
        thread->wait();
        thread.reset();
    }
    m_threads.clear();
    m_micDialog.reset();
}

// Marks the handler as released and unbinds its device, but deletion waits in deleteWhenIdle. A
// pending timer or a running save thread later calls deleteWhenIdle again once it is done.
void RecordImp::release(RecordImp* handler) {
    if (!handler)
        return;
    handler->m_released = true;
    // The device may go with its owner; a stopped run took what it needs of it.
    handler->setContext(nullptr);
    handler->deleteWhenIdle();
}

// All three conditions must hold, and deleteLater defers deletion until control is back in the
// event loop, after the current slot or lambda returns.
void RecordImp::deleteWhenIdle() {
    if (m_released && m_savesDue == 0 && m_threads.empty())
        deleteLater();
}

void RecordImp::setMessageCallback(MessageCallback callback) {
    m_messageCallback = std::move(callback);
}

// Returning a copy of the shared pointer keeps the run alive for the caller, even if a start
// replaces m_run right afterwards.
RecordImp::RunPointer RecordImp::currentRun() const {
    QMutexLocker lock(&m_mutex);
    return m_run;
}

QString RecordImp::recordText() const {
    return currentRun()->text();
}

QString RecordImp::translationText() const {
    return currentRun()->translation();
}

QJsonObject RecordImp::aiSetting() const {
    QMutexLocker lock(&m_mutex);
    return m_aiSetting;
}

int RecordImp::runningThreads() const {
    return static_cast<int>(m_threads.size());
}

bool RecordImp::startHandle() {
    m_micDialog->setMessage(
        LangHelper::getUIString(QStringLiteral("i18n_start_record"), QStringLiteral("开始录音")));
    m_micDialog->showDialog();
    m_recording = true;
    QMutexLocker lock(&m_mutex);
    // The previous run stays alive through any pointer still held by a pending save or a
    // translation callback, so its texts are not emptied.
    m_run = RunPointer::create();
    return true;
}

bool RecordImp::stopHandle() {
    m_micDialog->hideDialog();
    m_recording = false;
    // The capture buffer is emptied when the next run starts; the save works on copies.
    const RunPointer run = currentRun();
    // Without a context the run keeps empty PCM, category 0 and an empty token; saveWave then
    // depends on the raw dump alone.
    if (DeviceContext* ctx = context()) {
        if (ctx->functionImpl)
            run->pcm = ctx->functionImpl->recordedData();
        // Only ZorvikMouseSetting supplies a category. Any other setting leaves 0, which never
        // passes the summary check in uploadRecord.
        if (auto* mouse = dynamic_cast<ZorvikMouseSetting*>(ctx->setting))
            run->category = mouse->m_category;
        run->deviceToken = ctx->token();
    }
    AppHelper* app = AppHelper::instance();
    // Flushing first means the file on disk holds everything written so far before the save reads
    // it by path.
    if (QFile* raw = app->hasRawDumpFile(1) ? app->rawDumpFile(1) : nullptr) {
        raw->flush();
        run->rawDumpPath = raw->fileName();
    }
    // Counting the pending save stops deleteWhenIdle from deleting a released handler during the
    // 800 ms delay. The run is captured by value, so a start within that delay cannot swap it.
    ++m_savesDue;
    QTimer::singleShot(800, this, [this, run] {
        --m_savesDue;
        startSaveThread(run);
    });
    return true;
}

void RecordImp::startSaveThread(const RunPointer& run) {
    auto* thread = new RecordImpThread(this, run);
    // m_thread points only at the latest save thread; m_threads owns all of them.
    m_thread = thread;
    m_threads.emplace_back(thread);
    // QThread::finished fires on the finishing thread, and because `this` is the context object
    // the lambda runs on this handler's thread.
    connect(thread, &QThread::finished, this, [this, thread] {
        const auto owned = std::find_if(
            m_threads.begin(), m_threads.end(),
            [thread](const std::unique_ptr<RecordImpThread>& t) { return t.get() == thread; });
        if (owned != m_threads.end()) {
            // Ownership is released before the erase, so the thread object is deleted by
            // deleteLater and not by the unique_ptr inside its own finished handling.
            owned->release();
            m_threads.erase(owned);
        }
        if (m_thread == thread)
            m_thread = nullptr;
        thread->deleteLater();
        // For a released handler, the last finished save thread is where the handler finally
        // deletes itself.
        deleteWhenIdle();
    });
    thread->start(QThread::InheritPriority);
}

// Ignores anything but an ASR result marked as correctly finished. Its finishText is appended to
// the current run with no separator and emitted as text. When the device has PointerSetting with
// subtitle identification enabled, the text is also sent for translation. The method always
// returns an empty pointer.
QSharedPointer<WorkData> RecordImp::messageHandle(QSharedPointer<WorkData> data) {
    if (!data || !data->checkType(NodeType_Asr) || !data->asrResult())
        return {};
    const AsrResult& result = *data->asrResult();
    QLOG_DEBUG() << "[Workflow][TypeImp::messageHandle] voice search : " << result.text << ","
                 << result.finishText;
    if (!result.isCorrectFinish)
        return {};

    const RunPointer run = currentRun();
    {
        QMutexLocker lock(&run->mutex);
        run->recordText += result.finishText;
    }
    emit text(result.finishText);

    DeviceContext* ctx = context();
    auto* pointer = ctx ? dynamic_cast<PointerSetting*>(ctx->setting) : nullptr;
    if (pointer && !pointer->subtitle_ui_identify_disable) {
        // The translation may arrive after the handler is gone. The QPointer guards the emission,
        // and the captured run keeps the translation with the recording it came from, even after a
        // new start.
        QPointer<RecordImp> self(this);
        TranslationClient::instance()->translate(
            result.finishText, pointer->translation_fromLanguage, pointer->translation_toLanguage,
            [self, run](const QString& translation, int code, QString, QString) {
                // A translation with a non-zero code is dropped without any report.
                if (code != 0)
                    return;
                {
                    QMutexLocker lock(&run->mutex);
                    run->translatedText += translation;
                }
                if (self)
                    emit self->translatedText(translation);
            });
    }
    if (!m_recording)
        QLOG_DEBUG() << "RecordImp::messageHandle m_strRecordText = " << run->text();
    return {};
}

void RecordImp::recordingVolStatus(int db) {
    // Integer division: db 47 gives level 9, and db 4 gives 0.
    const int level = db / 5;
    if (onMainThread()) {
        m_micDialog->setVolume(level);
        return;
    }
    // Levels come from the capture thread; the hint is a widget of the GUI thread.
    QPointer<TypingMicDialog> dialog(m_micDialog.get());
    // The QPointer makes the queued update a no-op if the dialog is deleted before the call runs.
    QMetaObject::invokeMethod(
        m_micDialog.get(),
        [dialog, level] {
            if (dialog)
                dialog->setVolume(level);
        },
        Qt::QueuedConnection);
}

bool RecordImp::saveWave(Run& run, QString& wavPath) {
    // The raw dump of channel 1 is preferred. The run's PCM copy is used only when no dump path
    // was recorded at the stop.
    QString pcmPath = run.rawDumpPath;
    bool temporary = false;
    if (pcmPath.isEmpty() && !run.pcm.isEmpty()) {
        // Raw dumps are off: the run's own copy of the capture goes through a temporary file.
        const QString folder =
            AppHelper::instance()->GetAppDataPath() + QStringLiteral("/record/rawdata");
        AppHelper::mkpath(folder);
        pcmPath = folder + QStringLiteral("/recording-%1.pcm")
                               .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
        QFile raw(pcmPath);
        // A short write counts as a failure. The partial file is removed and the path cleared,
        // which leads to the missing-PCM toast below.
        if (!raw.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            raw.write(run.pcm) != run.pcm.size()) {
            QLOG_WARN() << "Fail to write raw file for testing";
            raw.close();
            QFile::remove(pcmPath);
            pcmPath.clear();
        } else {
            temporary = true;
        }
    }
    // This covers no dump and no PCM, a failed temporary write, and a dump path whose file no
    // longer exists.
    if (pcmPath.isEmpty() || !QFile::exists(pcmPath)) {
        toast("i18n_pcm_not_exit", "PCM文件未生成");
        QLOG_FATAL() << "Pcm fileName not exist!";
        return false;
    }
    QLOG_DEBUG() << "Pcm fileName : " << pcmPath;

    // One timestamp drives the month folder ("yyyy-MM"), the file name, recordTime and createTime,
    // so the local record and the file agree.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(DeviceServices::instance().currentMSecs());
    const QString folder = Configurations::get()->appConfig.defaultRecordPath + QLatin1Char('/') +
                           now.toString(QStringLiteral("yyyy-MM"));
    AppHelper::mkpath(folder);
    // Another recording saved in the same second keeps its own WAV.
    const HeldFileName name =
        HeldFileName::take(folder,
                           QStringLiteral("%1_%2").arg(
                               DeviceServices::instance().macAddress().remove(QLatin1Char(':')),
                               now.toString(QStringLiteral("yyyyMMddhhmmss"))),
                           QStringLiteral(".wav"));
    wavPath = name.path();
    WavHeader header;
    header.channels = 1;
    header.sampleRate = 16000;
    header.bitsPerSample = 16;
    const bool converted = MediaHelper::pcmToWav(header, pcmPath, wavPath);
    // The temporary PCM is removed whether or not the conversion succeeded; a raw dump is never
    // removed here.
    if (temporary)
        QFile::remove(pcmPath);
    if (!converted) {
        QLOG_WARN() << "生成wav文件失败, 可能的原因: 没有pcm文件, pcm文件为空等等";
        toast("scypwjsb", "生成音频文件失败");
        return false;
    }
    // With a byteRate of 32000 (16000 Hz × 1 channel × 2 bytes), a dataSize of 48000 gives 1
    // second and one of 20000 gives 0. A zero byteRate is guarded and also gives 0.
    const qint64 seconds = header.byteRate ? qint64(header.dataSize / header.byteRate) : 0;
    run.durationText = QString::number(seconds);
    run.recordTime = now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    run.createTime = now.toSecsSinceEpoch();
    // The duration and time fields are already written into the run even when it is rejected here.
    if (seconds <= 0) {
        QLOG_WARN() << "录音时长为0, 不再上传录音记录!";
        toast("lyscwl", "录音时长为0, 录音记录无效");
        return false;
    }
    return true;
}

void RecordImp::uploadRecord(const RunPointer& run, const QString& wavPath) {
    QLOG_DEBUG() << "Wav fileName : " << wavPath;
    QString url;
    // A missing file or a failed upload only logs an error. The record is still built and posted,
    // with an empty attr1.
    QFile wave(wavPath);
    if (!wave.exists()) {
        QLOG_ERROR_STAT("上传云端时, Wave文件不存在 : " << wavPath);
    } else if (!wave.open(QIODevice::ReadOnly)) {
        QLOG_ERROR_STAT("上传云端时, Wave文件打开无效 : " << wavPath);
    } else {
        // Storage keys may not start with "/": the object is named like the file, as the
        // meeting's recordings are.
        url = OssCloudHelper::upload(QFileInfo(wavPath).fileName(), wavPath);
        QLOG_DEBUG() << "生成oss Url : " << url;
        if (url.isEmpty())
            QLOG_ERROR_STAT("上传云端失败。" << wavPath);
    }
    wave.close();

    run->wavFilePath = wavPath;
    const QString text = run->text();
    QVariantMap record;
    record.insert(QStringLiteral("recordTime"), run->recordTime);
    record.insert(QStringLiteral("content"), text);
    record.insert(QStringLiteral("translatedText"), run->translation());
    record.insert(QStringLiteral("channalname"), QStringLiteral("1"));
    record.insert(QStringLiteral("filename"), wavPath);
    record.insert(QStringLiteral("filepath"), wavPath);
    record.insert(QStringLiteral("duration"), run->durationText);
    record.insert(QStringLiteral("attr2"), QStringLiteral("9"));
    record.insert(QStringLiteral("attr1"), url);
    QLOG_DEBUG() << "提交录音记录到数据库";

    // The summary is fetched here, before the hand-over, so the GUI thread never waits for it.
    if (run->category > 3 && getOpenAiKey(run->deviceToken)) {
        const QString summary = requestSummary(text);
        record.insert(QStringLiteral("bucket"), summary);
        QLOG_DEBUG() << "bucket : " << summary;
    }

    // Off the GUI thread, the signal connected in the constructor with an automatic connection
    // delivers the map on the handler's own thread.
    if (onMainThread()) {
        QLOG_DEBUG() << "Current code is running in the main thread.";
        doUploadRecordToServer(record, run->createTime);
    } else {
        QLOG_DEBUG() << "Current code is running in a worker thread.";
        emit uploadRecordToServer(record, run->createTime);
    }
}

// First stores a local row with status 2, keyed by createTime. On backend success that row is
// looked up by createTime and given the returned id as its code. Both outcomes go to
// m_messageCallback only while the handler still exists: success reports submission, and failure
// reports the local save.
void RecordImp::doUploadRecordToServer(QVariantMap record, qint64 createTime) {
    QLOG_DEBUG() << "提交录音记录到数据库";
    const QString content = record.value(QStringLiteral("content")).toString();
    RecordDataVO local;
    local.createTime = createTime;
    local.duration = record.value(QStringLiteral("duration")).toString();
    local.content = content;
    local.filePath = record.value(QStringLiteral("filepath")).toString();
    local.summary = record.value(QStringLiteral("bucket")).toString();
    local.deleteFlag = 0;
    local.ossPath = record.value(QStringLiteral("attr1")).toString();
    local.status = 2;
    QxDbClient::instance()->insert(local);

    QPointer<RecordImp> self(this);
    MainClientV2::instance()
        ->uploadRecord(record)
        ->success([self, createTime, content](const HttpRequest::Response&,
                                              const AudioRecordVO& saved) {
            QLOG_DEBUG() << "AudioRecordVO: " << QString::fromUtf8(saved.toJson(false));
            RecordDataVO row;
            if (QxDbClient::instance()->fetchByCreateTime(row, createTime)) {
                row.code = saved.id;
                QxDbClient::instance()->updateById(row);
            }
            if (self && self->m_messageCallback)
                self->m_messageCallback(LangHelper::getUIString(QStringLiteral("i18n_submit_succ"),
                                                                QStringLiteral("提交成功!")),
                                        content);
        })
        ->fail([self, content](const HttpRequest::Response& response, int) {
            QLOG_WARN() << "录音记录上传服务器端失败"
                        << QStringLiteral(" status : %1; msg : %2; rc : %3; data: %4 ")
                               .arg(response.status)
                               .arg(response.msg, response.code, response.data);
            if (self && self->m_messageCallback)
                self->m_messageCallback(LangHelper::getUIString(QStringLiteral("i18n_save_local"),
                                                                QStringLiteral("保存本地成功!")),
                                        content);
        });
}
