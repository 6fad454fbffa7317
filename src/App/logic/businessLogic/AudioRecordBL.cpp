/*
 * Runs one device's recording session. start resets the translation state, builds a speech engine
 * for the device's language setting, creates a fresh record and starts the audio device. Each
 * microphone chunk is measured; chunks loud enough go to the engine, and engine results become
 * text signals. Finished sentences are also sent for translation, and the answers accumulate in
 * m_pendingTranslation and m_translation. stop halts capture and the engine, moves the record into
 * m_stopped and hands a Job to AudioRecordSave. The save's callbacks return through a QPointer and
 * a stop serial, so an earlier save cannot overwrite a later stop's record.
 */
#include "logic/businessLogic/AudioRecordBL.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "config/language/Languages.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceServices.h"
#include "device/IDeviceLogic.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/AudioRecordSave.h"
#include "logic/businessLogic/login/LoginBL.h"
#include "logic/businessLogic/workflow/device/v1/IAudioDevice.h"
#include "logic/client/AudioRecordVO.h"
#include "logic/client/TranslationClient.h"
#include "logic/client/UserVO.h"
#include "util/AppHelper.h"
#include "util/HeldFileName.h"
#include "util/LogStat.h"
#include "util/MediaHelper.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString uiText(const char* key, const char* defaultText) {
    return LangHelper::getUIString(QString::fromUtf8(key), QString::fromUtf8(defaultText));
}

// Time comes from DeviceServices rather than the system clock, for titles, file names and stamps
// alike.
QDateTime now() {
    return QDateTime::fromMSecsSinceEpoch(DeviceServices::instance().currentMSecs());
}

void toast(int level, const QString& text) {
    DeviceServices::instance().showToast(level, text, 2000);
}

} // namespace

AudioRecordBL::AudioRecordBL() : QObject(nullptr) {
    // Registering the pointer type lets AudioRecordVO* travel through queued connections.
    qRegisterMetaType<AudioRecordVO*>("AudioRecordVO*");
}

AudioRecordBL::~AudioRecordBL() {
    disconnectSources();
    releaseEngine();
}

QString AudioRecordBL::functionName(bool subtitle) {
    return subtitle ? uiText("zm", "字幕") : uiText("ly", "录音");
}

QString AudioRecordBL::content() const {
    return m_engine ? m_engine->getContent() : QString();
}

// An invalid value means the field is absent. For example, a missing subtitle_identifyLanguage
// falls back to asr_languageAndAccent; if both are missing, the result is an empty string.
QString AudioRecordBL::languageField(const char* field, const char* fallback) const {
    QVariant value = settingValue(QString::fromLatin1(field));
    if (!value.isValid())
        value = settingValue(QString::fromLatin1(fallback));
    return value.toString();
}

void AudioRecordBL::connectSources() {
    DeviceContext* ctx = context();
    if (ctx && ctx->audioDevice) {
        ctx->audioDevice->init();
        // UniqueConnection keeps repeated calls from delivering each chunk or result twice.
        connect(ctx->audioDevice, &IAudioDevice::handleData, this,
                &AudioRecordBL::audioSource_handleData, Qt::UniqueConnection);
    }
    if (m_engine)
        connect(m_engine, &IAsrEngine::handleResult, this, &AudioRecordBL::asrModule_result,
                Qt::UniqueConnection);
}

void AudioRecordBL::disconnectSources() {
    DeviceContext* ctx = context();
    if (ctx && ctx->audioDevice)
        disconnect(ctx->audioDevice, &IAudioDevice::handleData, this,
                   &AudioRecordBL::audioSource_handleData);
    if (m_engine)
        disconnect(m_engine, &IAsrEngine::handleResult, this, &AudioRecordBL::asrModule_result);
}

void AudioRecordBL::releaseEngine() {
    if (!m_engine)
        return;
    // Every connection from the engine to this object is cut, not only handleResult, so no later
    // emission reaches this object.
    disconnect(m_engine, nullptr, this, nullptr);
    // Its threads may still be on their way out; it goes through its own event loop.
    m_engine->deleteLater();
    // m_engine is cleared at once, so content(), the audio slot and stop all see no engine.
    m_engine = nullptr;
}

// Any earlier engine is always released first. When either lookup fails, m_engine stays null and
// the recording continues without recognition.
void AudioRecordBL::makeEngine() {
    releaseEngine();
    const QString key = languageField("subtitle_identifyLanguage", "asr_languageAndAccent");
    Languages::LanguageSetting* setting = RunEnv::languages()->findSetting(Engines::ASR, key);
    if (!setting) {
        QLOG_WARN() << "AudioRecordBL: no recognition language for" << key
                    << "; recording without recognition";
        return;
    }
    m_engine = AsrEngineHelper::createEngine(setting);
    if (!m_engine) {
        QLOG_WARN() << "AudioRecordBL: no speech engine for" << key
                    << "; recording without recognition";
        return;
    }
    m_engine->setContext(context());
    m_engine->open();
    connect(m_engine, &IAsrEngine::handleResult, this, &AudioRecordBL::asrModule_result,
            Qt::UniqueConnection);
}

void AudioRecordBL::start(QString name, bool asr, bool translate, bool subtitle) {
    DeviceContext* ctx = context();
    // Without a device nothing is reset, and any earlier record stays as it was.
    if (!ctx || !ctx->audioDevice) {
        QLOG_WARN() << "设备上下文为空，或者上下文中audioDevice为空";
        toast(2, uiText("mysbhz", "没有设备或者设备没有准备好!"));
        return;
    }
    try {
        m_record.reset();
        m_asrEnabled = asr;
        m_translateEnabled = translate;
        makeEngine();
        if (m_engine)
            m_engine->clean();
        // Translation state belongs to one recording, so both parts start empty.
        m_translation = QString("");
        m_pendingTranslation = QString();
        m_record = std::make_unique<AudioRecordVO>();
        const QDateTime startTime = now();
        m_record->recordTime = startTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        UserVO* user = LoginBL::instance()->loadUser();
        // Without a loaded user the record gets userid 0.
        m_record->userid = user ? user->id : 0;
        m_subtitle = subtitle;
        // The title is the start time as yyyyMMddhhmmss, a space, and the function name from
        // functionName.
        m_record->recordTitle = QStringLiteral("%1 %2").arg(
            startTime.toString(QStringLiteral("yyyyMMddhhmmss")), functionName(m_subtitle));
        ctx->audioDevice->start(name);
        // startRecord is emitted only after the device has started; an exception skips it and is
        // only logged.
        emit startRecord(m_record.get());
    } catch (...) {
        QLOG_FATAL() << "录音或者字幕开始时出现异常!";
    }
}

void AudioRecordBL::audioSource_handleData(const char* data, qlonglong len) {
    if (!data || len <= 0)
        return;
    // Chunks at 5 dB or below are not sent to the engine, but the recording signal is still
    // emitted with their level. When no recording exists, that signal carries nullptr.
    const int db = MediaHelper::pcmLevelDb(data, static_cast<unsigned>(len));
    if (m_asrEnabled && db > 5 && m_engine)
        m_engine->sendAudio(QByteArray(data, int(len)));
    emit recording(m_record.get(), db);
}

void AudioRecordBL::asrModule_result(AsrResult result) {
    try {
        // Intermediate text is shown with its leading punctuation trimmed. A result that carries
        // only finishText emits nothing here.
        if (!result.text.isEmpty())
            emit text(AppHelper::trimLeadingPunctuation(result.text));
        if (!m_translateEnabled)
            return;
        QLOG_DEBUG() << "[Translate] check # result.isCorrectFinish :" << result.isCorrectFinish
                     << ", finishText:" << result.finishText;
        // Only corrected, non-empty finished sentences are translated.
        if (!result.isCorrectFinish || result.finishText.isEmpty())
            return;
        QLOG_DEBUG() << "[Translate] from:" << result.finishText
                     << ", isFinish:" << result.isFinish;
        const QString from = languageField("subtitle_identifyLanguage", "asr_languageAndAccent");
        const QString to = languageField("subtitle_transLanguage", "translation_toLanguage");
        // The QPointer drops a translation that arrives after this object is gone. The result is
        // copied into the lambda so onTranslated sees its isFinish.
        QPointer<AudioRecordBL> self(this);
        TranslationClient::instance()->translate(
            result.finishText, from, to,
            [self, result](const QString& translated, int code, QString, QString) {
                if (self)
                    self->onTranslated(translated, code, result);
            });
    } catch (...) {
        QLOG_FATAL() << "语音识别的结果处理函数(asrModule_result)出现异常!";
    }
}

void AudioRecordBL::onTranslated(const QString& translated, int code, const AsrResult& result) {
    if (code != 0)
        return;
    QLOG_DEBUG() << "[Translate] to:" << translated;
    // With isFinish 0, text accumulates and is shown. With isFinish 1, it accumulates and the
    // trimmed whole is committed. Any other value replaces the pending text and commits it
    // untrimmed. Example: pending "Hello", isFinish 1, translated " world" gives pending "Hello
    // world", m_translation gains " Hello world", and "Hello world" is emitted.
    if (result.isFinish == 0) {
        m_pendingTranslation += translated;
    } else if (result.isFinish == 1) {
        m_pendingTranslation += translated;
        m_translation += QStringLiteral(" ") + m_pendingTranslation.trimmed();
    } else {
        m_pendingTranslation = translated;
        m_translation += QStringLiteral(" ") + m_pendingTranslation;
    }
    QLOG_DEBUG() << "[Translate] show:" << m_pendingTranslation;
    emit translatedText(AppHelper::trimLeadingPunctuation(m_pendingTranslation));
    if (result.isFinish != 0)
        m_pendingTranslation = QString("");
}

void AudioRecordBL::audioSource_stateChanged(QString source, QString message, QVariant data) {
    QLOG_DEBUG() << "声源状态变化: " << source << message << data;
}

// With done, the message goes only to done; otherwise SaveRecord_Finish reports code 1.
void AudioRecordBL::fail(const Done& done, AudioRecordVO* record, const QString& message) {
    if (done)
        done(message);
    else
        emit SaveRecord_Finish(record, 1, message);
}

void AudioRecordBL::stop(Done done) {
    try {
        if (!m_record) {
            // A stop with done but no record only logs; done is not called.
            if (done) {
                QLOG_WARN() << "AudioRecordBL: a stop with completion but no record";
                return;
            }
            QLOG_WARN() << "记录无效： record为空, 可能的原因是: 1. 没有进start, 直接进的stop ";
            const QString name = functionName(m_subtitle);
            // The message is the function name, then the UI text, then the function name again.
            toast(2, QStringLiteral("%1%2%1").arg(
                         name, uiText("zrjdkq", "在软件打开前已经开始, 请再次点击开始")));
            return;
        }
        DeviceContext* ctx = context();
        // Capture and engine stop whatever follows: a refused save must not leave the
        // microphone recording.
        if (ctx && ctx->audioDevice)
            ctx->audioDevice->stop();
        if (m_engine)
            m_engine->stop();
        // stopRecord is emitted only for stops without done.
        if (!done)
            emit stopRecord(m_record.get());

        // Taken before anything else: a stop that comes again (a device page built while this
        // one is still on its way) finds no record and saves nothing twice.
        m_stopped = std::move(m_record);
        AudioRecordVO& record = *m_stopped;

        const QDateTime time = now();
        const QString month = time.toString(QStringLiteral("yyyy-MM"));
        // Held until the save has made the WAV: another recording saved in the same second
        // keeps its own file (and its own storage object, named like the file).
        auto wavHold = std::make_shared<HeldFileName>(HeldFileName::take(
            Configurations::get()->appConfig.defaultRecordPath + QLatin1Char('/') + month,
            QStringLiteral("%1 %2").arg(
                DeviceServices::instance().macAddress().remove(QLatin1Char(':')),
                time.toString(QStringLiteral("yyyyMMddhhmmss"))),
            QStringLiteral(".wav")));
        // wavHold is shared with the finished callback, so the name stays reserved until the save
        // ends.
        const QString wavName = wavHold->fileName();
        const QString wavPath = wavHold->path();
        record.content = content();
        // Uncommitted pending translation is saved too, after the committed text.
        record.translatedText = m_translation + m_pendingTranslation;
        record.channalname = QStringLiteral("1");
        record.filename = wavName;
        // The stored path is relative to the record folder: "/<yyyy-MM>/<wav name>".
        record.filepath = QLatin1Char('/') + month + QLatin1Char('/') + wavName;
        record.attr2 = QStringLiteral("9");
        if (ctx && ctx->logic)
            ctx->logic->typeName(0, &record);

        AudioRecordSave::Job job;
        // The next start writes the device's PCM file again: the save converts a file of its
        // own, moved aside while nothing writes it.
        const QString pcmPath = ctx && ctx->audioDevice ? ctx->audioDevice->filePath() : QString();
        job.pcmPath = pcmPath;
        if (!pcmPath.isEmpty() && QFile::exists(pcmPath)) {
            // A millisecond stamp makes the moved name unique per stop. If the rename fails, the
            // save uses the device's own path.
            const QString own =
                pcmPath + QStringLiteral(".") + time.toString(QStringLiteral("yyyyMMddhhmmsszzz"));
            if (QFile::rename(pcmPath, own))
                job.pcmPath = own;
        }
        job.record = record;
        job.wavPath = wavPath;
        job.loggedIn = LoginBL::instance()->isLogin();
        QPointer<AudioRecordBL> self(this);
        // Each stop that has a record gets the next serial. Progress is reported only for the
        // newest stop, and only when it has no done.
        const quint64 serial = ++m_stopSerial;
        const bool withDone = bool(done);
        job.progress = [self, withDone, serial](const QString& message) {
            if (self && !withDone && serial == self->m_stopSerial)
                emit self->SaveRecord_Doing(self->m_stopped.get(), message);
        };
        job.finished = [self, done, serial, wavHold](const AudioRecordVO& filled, int code,
                                                     const QString& message) {
            // The name is released even when this object is already gone.
            wavHold->release();
            if (self)
                self->onSaved(done, serial, filled, code, message);
        };
        // launch returns at once; the save continues without this object.
        AudioRecordSave::launch(std::move(job));
    } catch (...) {
        QLOG_FATAL() << "录音或字幕停止时出现异常!";
    }
}

void AudioRecordBL::onSaved(const Done& done, quint64 serial, const AudioRecordVO& filled, int code,
                            const QString& message) {
    // A later stop's record stays what `record` names; this outcome reports on its own copy.
    AudioRecordVO copy(filled);
    AudioRecordVO* record = &copy;
    // m_stopped is updated only when this is the newest stop and no recording has started since.
    // Otherwise receivers get a pointer to a local copy, valid only while the signals run.
    if (serial == m_stopSerial && m_stopped && !m_record) {
        *m_stopped = filled;
        record = m_stopped.get();
    }
    // On success, done gets the success text and SaveRecord_Finish is emitted as well, unlike on
    // failure.
    if (code == 0) {
        if (done)
            done(uiText("tijiaocg", "提交成功!"));
        emit SaveRecord_Finish(record, 0, QString());
        return;
    }
    // kKeptHere shows its message as a toast only for stops without done; after that it takes the
    // usual failure path.
    if (code == AudioRecordSave::kKeptHere && !done)
        toast(2, message);
    fail(done, record, message);
}
