/*
 * Adapts the speech plug-in to the engine interface. On a supported system the constructor takes
 * the loader's shared plug-in and connects its text messages to this engine. open() sends the key,
 * region and device language and starts recognition; sendAudio forwards PCM and stop() ends
 * recognition. Each plug-in message is parsed into an AsrResult for the callback. The platform
 * check is one function for the whole process, replaceable under a mutex.
 */
#include "logic/businessLogic/AsrEngine/MicrosoftEngine.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AsrEngine/AsrResult.h"
#include "logic/businessLogic/AsrEngine/IAsrCallback.h"
#include "qui/Toast.h"
#include "util/PluginLoader.h"

#include "MicrosoftAsrHelperInteface.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

namespace {
// Function-local statics are made on first use, so their initialization is thread-safe and does
// not depend on static initialization order.
QMutex& checkMutex() {
    static QMutex mutex;
    return mutex;
}
MicrosoftEngine::PlatformCheck& installedCheck() {
    static MicrosoftEngine::PlatformCheck check;
    return check;
}
} // namespace

MicrosoftEngine::MicrosoftEngine(const QString& appKey, const QString& appSecret)
    : IAsrEngine(QString(), 3) {
    apiKey = appKey;
    apiSecret = appSecret;
    // On an unsupported system m_plugin stays null, so the later methods do nothing and open()
    // shows a notice.
    if (!isSupportedSystem())
        return;
    m_plugin = PluginLoader::asrHelper().pluginInterface;
    // Results come from the recognizer's threads: queued onto this engine's thread.
    connect(m_plugin, &MicrosoftAsrHelperInteface::textMessageReceived, this,
            &MicrosoftEngine::OnTextMessageReceivedSlot);
}

MicrosoftEngine::~MicrosoftEngine() {
    QLOG_DEBUG() << "MicrosoftEngine::~MicrosoftEngine";
}

void MicrosoftEngine::setPlatformCheck(PlatformCheck check) {
    QMutexLocker lock(&checkMutex());
    installedCheck() = std::move(check);
}

// The check is copied under the mutex and called outside it, so a check that replaces itself
// cannot deadlock; an empty check counts as supported.
bool MicrosoftEngine::isSupportedSystem() {
    PlatformCheck check;
    {
        QMutexLocker lock(&checkMutex());
        check = installedCheck();
    }
    return check ? check() : true;
}

void MicrosoftEngine::open() {
    if (!isSupportedSystem() || !m_plugin) {
        // Shows a localized notice for 2000 ms and starts nothing.
        Toast::instance()->show(1,
                                LangHelper::getUIString(QStringLiteral("i18n_win_asr_nowork_win7"),
                                                        QStringLiteral("微软识别模块不支持Win7!")),
                                2000);
        return;
    }
    // Without a bound device setting the language is empty.
    const QString language =
        m_context && m_context->setting ? m_context->setting->asrLanguage() : QString();
    m_plugin->setSpeechConfig(apiKey, apiSecret, language);
    QLOG_DEBUG() << "正在连接微软语音识别服务...";
    m_plugin->startRecognition();
}

// Recognition is started by open(); start() only calls clean(), which just logs.
void MicrosoftEngine::start() {
    QLOG_DEBUG() << "MicrosoftEngine::start";
    clean();
}

void MicrosoftEngine::stop() {
    QLOG_DEBUG() << "MicrosoftEngine::stop:";
    if (isSupportedSystem() && m_plugin)
        m_plugin->stopRecognition();
}

void MicrosoftEngine::clean() {
    QLOG_DEBUG() << "MicrosoftEngine::clean";
}

void MicrosoftEngine::sendAudio(QByteArray pcm) {
    if (isSupportedSystem() && m_plugin)
        m_plugin->sendData(pcm);
}

QString MicrosoftEngine::getContent() {
    QLOG_DEBUG() << "MicrosoftEngine::getContent";
    return QString();
}

void MicrosoftEngine::OnTextMessageReceivedSlot(QString msg) {
    OnTextMessageReceived(msg);
}

// Invalid JSON gives an empty object, and a missing type reads as 0, so the result is a partial
// one with empty text. Only the callback receives the result; this path does not emit
// handleResult.
void MicrosoftEngine::OnTextMessageReceived(QString msg) {
    const QJsonObject message = QJsonDocument::fromJson(msg.toUtf8()).object();
    const QString text = message.value(QStringLiteral("recognizeText")).toString();
    const int type = message.value(QStringLiteral("type")).toInt(0);
    const AsrResult result = AsrResult::fromTypedText(type, text);
    if (callback)
        callback->onResult(this, result);
}

QString MicrosoftEngine::engineName() {
    return QStringLiteral("Microsoft Speech-to-Text Engine");
}
