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
#include "logic/businessLogic/login/LoginBL.h"
#include "logic/businessLogic/workflow/device/v1/IAudioDevice.h"
#include "logic/client/AudioRecordVO.h"
#include "logic/client/MainClient.h"
#include "logic/client/TranslationClient.h"
#include "logic/client/UserVO.h"
#include "logic/common/OssCloudHelper.h"
#include "orm/http/DataInterceptor.h"
#include "util/AppHelper.h"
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

QDateTime now() {
    return QDateTime::fromMSecsSinceEpoch(DeviceServices::instance().currentMSecs());
}

void toast(int level, const QString& text) {
    DeviceServices::instance().showToast(level, text, 2000);
}

} // namespace

AudioRecordBL::AudioRecordBL() : QObject(nullptr) {
    qRegisterMetaType<AudioRecordVO*>("AudioRecordVO*");
}

AudioRecordBL::~AudioRecordBL() {
    disconnectSources();
    releaseEngine();
    delete m_record;
}

QString AudioRecordBL::functionName(bool subtitle) {
    return subtitle ? uiText("zm", "字幕") : uiText("ly", "录音");
}

QString AudioRecordBL::content() const {
    return m_engine ? m_engine->getContent() : QString();
}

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
    disconnect(m_engine, nullptr, this, nullptr);
    // Its threads may still be on their way out; it goes through its own event loop.
    m_engine->deleteLater();
    m_engine = nullptr;
}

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
    if (!ctx || !ctx->audioDevice) {
        QLOG_WARN() << "设备上下文为空，或者上下文中audioDevice为空";
        toast(2, uiText("mysbhz", "没有设备或者设备没有准备好!"));
        return;
    }
    try {
        delete m_record;
        m_record = nullptr;
        m_asrEnabled = asr;
        m_translateEnabled = translate;
        makeEngine();
        if (m_engine)
            m_engine->clean();
        m_translation = QString("");
        m_pendingTranslation = QString();
        m_record = new AudioRecordVO;
        const QDateTime startTime = now();
        m_record->recordTime = startTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        UserVO* user = LoginBL::instance()->loadUser();
        m_record->userid = user ? user->id : 0;
        m_subtitle = subtitle;
        m_record->recordTitle = QStringLiteral("%1 %2").arg(
            startTime.toString(QStringLiteral("yyyyMMddhhmmss")), functionName(m_subtitle));
        ctx->audioDevice->start(name);
        emit startRecord(m_record);
    } catch (...) {
        QLOG_FATAL() << "录音或者字幕开始时出现异常!";
    }
}

void AudioRecordBL::audioSource_handleData(const char* data, qlonglong len) {
    if (!data || len <= 0)
        return;
    const int db = MediaHelper::pcmLevelDb(data, static_cast<unsigned>(len));
    if (m_asrEnabled && db > 5 && m_engine)
        m_engine->sendAudio(QByteArray(data, int(len)));
    emit recording(m_record, db);
}

void AudioRecordBL::asrModule_result(AsrResult result) {
    try {
        if (!result.text.isEmpty())
            emit text(AppHelper::trimLeadingPunctuation(result.text));
        if (!m_translateEnabled)
            return;
        QLOG_DEBUG() << "[Translate] check # result.isCorrectFinish :" << result.isCorrectFinish
                     << ", finishText:" << result.finishText;
        if (!result.isCorrectFinish || result.finishText.isEmpty())
            return;
        QLOG_DEBUG() << "[Translate] from:" << result.finishText
                     << ", isFinish:" << result.isFinish;
        const QString from = languageField("subtitle_identifyLanguage", "asr_languageAndAccent");
        const QString to = languageField("subtitle_transLanguage", "translation_toLanguage");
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

void AudioRecordBL::fail(const Done& done, const QString& message) {
    if (done)
        done(message);
    else
        emit SaveRecord_Finish(m_record, 1, message);
}

void AudioRecordBL::stop(Done done) {
    try {
        if (!m_record) {
            if (done) {
                QLOG_WARN() << "AudioRecordBL: a stop with completion but no record";
                return;
            }
            QLOG_WARN() << "记录无效： record为空, 可能的原因是: 1. 没有进start, 直接进的stop ";
            const QString name = functionName(m_subtitle);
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
        if (!done)
            emit stopRecord(m_record);

        const QString pcmPath = ctx && ctx->audioDevice ? ctx->audioDevice->filePath() : QString();
        const QDateTime time = now();
        const QString recordFolder = Configurations::get()->appConfig.defaultRecordPath;
        const QString month = time.toString(QStringLiteral("yyyy-MM"));
        AppHelper::mkpath(recordFolder + QLatin1Char('/') + month);
        const QString wavName =
            QStringLiteral("%1 %2.wav")
                .arg(DeviceServices::instance().macAddress().remove(QLatin1Char(':')),
                     time.toString(QStringLiteral("yyyyMMddhhmmss")));
        const QString wavPath =
            recordFolder + QLatin1Char('/') + month + QLatin1Char('/') + wavName;

        WavHeader header;
        header.channels = 1;
        header.sampleRate = 16000;
        header.bitsPerSample = 16;
        if (!MediaHelper::pcmToWav(header, pcmPath, wavPath)) {
            QLOG_WARN() << "生成wav文件失败, 可能的原因: 没有pcm文件, pcm文件为空等等";
            fail(done, uiText("scypwjsb", "生成音频文件失败"));
            return;
        }
        const quint32 seconds = header.byteRate ? header.dataSize / header.byteRate : 0;
        if (seconds == 0) {
            QLOG_WARN() << "录音时长为0, 不再上传录音记录!";
            fail(done, uiText("lyscwl", "录音时长为0, 录音记录无效"));
            return;
        }
        m_record->content = content();
        m_record->translatedText = m_translation + m_pendingTranslation;
        m_record->channalname = QStringLiteral("1");
        m_record->filename = wavName;
        m_record->filepath = QLatin1Char('/') + month + QLatin1Char('/') + wavName;
        m_record->duration = QString::number(seconds);
        m_record->attr2 = QStringLiteral("9");
        if (ctx && ctx->logic)
            ctx->logic->typeName(0, m_record);

        // A logged-out user keeps the WAV here; nothing goes to the backend.
        if (!LoginBL::instance()->isLogin()) {
            QLOG_WARN() << "用户未登录或者登录状态不对, 记录不上传";
            const QString message = uiText("yhwdl", "用户未登录或者登录状态不对!");
            if (!done)
                toast(2, message);
            fail(done, message);
            return;
        }
        if (!done)
            emit SaveRecord_Doing(m_record, uiText("scypwjdyd", "上传音频文件到云端..."));

        QString url;
        QFile wav(wavPath);
        // The upload waits in a local event loop, where this object may be deleted.
        QPointer<AudioRecordBL> self(this);
        if (!wav.exists()) {
            QLOG_ERROR_STAT("上传云端时, Wave文件不存在 : " << wavPath);
        } else if (!wav.open(QIODevice::ReadOnly)) {
            QLOG_ERROR_STAT("上传云端时, Wave文件打开无效 : " << wavPath);
        } else {
            url = OssCloudHelper::upload(wavName, wavPath);
            wav.close();
            if (!self) {
                QLOG_WARN() << "AudioRecordBL: gone during the upload; the record is not saved";
                return;
            }
            if (url.isEmpty())
                QLOG_ERROR_STAT("上传云端失败。" << wavPath);
        }
        m_record->attr1 = url;
        QLOG_DEBUG() << "提交录音记录到数据库";
        if (!done)
            emit SaveRecord_Doing(m_record, uiText("bclyjl", "保存录音记录数据..."));
        saveRecord(done);
    } catch (...) {
        QLOG_FATAL() << "录音或字幕停止时出现异常!";
    }
}

void AudioRecordBL::saveRecord(const Done& done) {
    QPointer<AudioRecordBL> self(this);
    MainClient::instance()
        ->saveRecord(*m_record)
        ->success([self, done](const HttpRequest::Response&, const AudioRecordVO&) {
            if (!self)
                return;
            if (done)
                done(uiText("tijiaocg", "提交成功!"));
            emit self->SaveRecord_Finish(self->m_record, 0, QString());
        })
        ->fail([self, done](const HttpRequest::Response& response, int) {
            if (!self)
                return;
            QLOG_WARN() << "录音记录上传服务器端失败"
                        << QStringLiteral(" status : %1; msg : %2; rc : %3; data: %4 ")
                               .arg(response.status)
                               .arg(response.msg, response.code, response.data);
            self->fail(done, uiText("lyjlbcsb", "录音记录保存失败"));
        });
}
