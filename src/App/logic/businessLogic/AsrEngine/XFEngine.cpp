/*
 * Streams dictation over a signed WebSocket. buildUrl signs the URL and rebuilds the params
 * template from the device setting. Each audio chunk becomes a JSON frame copied from that
 * template, with data.status 0 for the first frame of a connection, 1 for the frames after it, and
 * 2 for the end. Replies are joined into words. With wpgs on, pgs "rpl" replaces the current
 * sentence, while other pgs values close it into finishedText. A reply with ls closes the socket.
 * Every successful reply is emitted and handed to the callback.
 */
#include "logic/businessLogic/AsrEngine/XFEngine.h"

#include "QsLog.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AsrEngine/IAsrCallback.h"
#include "util/XfUrlSigner.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebSocket>

namespace {
// Takes every cw candidate of every slot, not only the first. For example, ws
// [{cw:[{w:"a"}]},{cw:[{w:"b"}]}] gives "ab".
QString wordsOf(const QJsonObject& result) {
    QString text;
    const QJsonArray wordSlots = result.value(QStringLiteral("ws")).toArray();
    for (const QJsonValue& wordSlot : wordSlots) {
        const QJsonArray words = wordSlot.toObject().value(QStringLiteral("cw")).toArray();
        for (const QJsonValue& word : words)
            text += word.toObject().value(QStringLiteral("w")).toString();
    }
    return text;
}

/// "0", 0 and no code at all are success; a number or text of anything else is a failure.
bool isSuccessCode(const QJsonValue& code) {
    if (code.isUndefined() || code.isNull())
        return true;
    if (code.isString())
        return code.toString().isEmpty() || code.toString() == QLatin1String("0");
    // Booleans, arrays and objects fall through to failure.
    if (code.isDouble())
        return code.toDouble() == 0;
    return false;
}
} // namespace

// A null run-log name means no trace line is written.
XFEngine::XFEngine(const QString& url, const QString& appId, const QString& apiKey,
                   const QString& apiSecret)
    : WsAsrEngine(url, 1, nullptr) {
    this->appId = appId;
    this->apiKey = apiKey;
    this->apiSecret = apiSecret;
}

void XFEngine::open() {
    connectIdentifyServer();
}

// Every connect calls buildUrl, which also rebuilds params, so a change to the setting applies
// from the next start.
void XFEngine::start() {
    clean();
    connectIdentifyServer();
}

void XFEngine::stop() {
    // Queued behind the audio that still waits, so the service hears all of it.
    stopAudio();
    qDebug() << "XFEngine::stop()";
}

void XFEngine::clean() {
    QLOG_DEBUG() << "XFEngine::clean()";
    WsAsrEngine::clean();
}

QString XFEngine::engineName() {
    return QStringLiteral("讯飞云平台") + appId;
}

QString XFEngine::errorSource() const {
    return QStringLiteral("TransferEngine(中转服务)");
}

// buildParams runs for every URL, so params always match the setting at connection time. The
// signature depends on now(), so a fixed clock gives a fixed URL.
QString XFEngine::buildUrl() {
    const QString signedUrl =
        XfUrlSigner::signedUrl(url, QStringLiteral("GET"), apiKey, apiSecret, now());
    buildParams();
    return signedUrl;
}

// Without a bound setting, the language is empty, the accent is mandarin, rlang is left out and
// ptt is 1. ptt becomes 0 only when a setting exists with asr_enablePtt false. dwa is an empty
// string rather than absent when wpgs is off.
void XFEngine::buildParams() {
    const BaseSetting* setting = m_context ? m_context->setting : nullptr;
    if (!setting)
        QLOG_WARN() << "XFEngine: no device setting bound; the language stays empty";
    QJsonObject business;
    business.insert(QStringLiteral("language"), setting ? setting->asrLanguage() : QString());
    business.insert(QStringLiteral("vad_eos"), 20000);
    const QString accent = setting ? setting->asrAccent() : QString();
    business.insert(QStringLiteral("accent"),
                    accent.isEmpty() ? QStringLiteral("mandarin") : accent);
    const QString option = setting ? setting->asrLanguageOption() : QString();
    if (!option.isEmpty())
        business.insert(QStringLiteral("rlang"), option);
    business.insert(QStringLiteral("ptt"), setting && !setting->asr_enablePtt ? 0 : 1);
    business.insert(QStringLiteral("dwa"), wpgsEnabled() ? QStringLiteral("wpgs") : QString());
    business.insert(QStringLiteral("domain"), QStringLiteral("iat"));

    // The status here is only a template value: buildFrame overwrites it for each frame.
    QJsonObject data;
    data.insert(QStringLiteral("status"), 1);
    data.insert(QStringLiteral("format"), QStringLiteral("audio/L16;rate=16000"));
    data.insert(QStringLiteral("encoding"), QStringLiteral("raw"));

    params = QJsonObject();
    params.insert(QStringLiteral("common"), QJsonObject{{QStringLiteral("app_id"), appId}});
    params.insert(QStringLiteral("business"), business);
    params.insert(QStringLiteral("data"), data);
    QLOG_DEBUG() << "XFEngine Params are :"
                 << QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact));
}

void XFEngine::OnConnected() {
    // Every connection starts its frames with status 0, whatever the last one ended with.
    firstFrameSent = false;
    WsAsrEngine::OnConnected();
}

void XFEngine::writeChunk(const QByteArray& pcm) {
    sendFrame(pcm, 1);
}

void XFEngine::writeEndOfAudio() {
    sendFrame(QByteArray(), 2);
}

void XFEngine::sendFrame(const QByteArray& pcm, int kind) {
    socket()->sendTextMessage(buildFrame(pcm, kind));
}

// Example: after a connect, the first chunk goes out with status 0 and the second with 1. The end
// frame goes out with status 2 and empty audio, and resets firstFrameSent, so the next frame
// starts at 0 again.
QString XFEngine::buildFrame(const QByteArray& pcm, int kind) {
    QJsonObject data = params.value(QStringLiteral("data")).toObject();
    if (kind == 2) {
        data.insert(QStringLiteral("status"), 2);
        firstFrameSent = false;
    } else if (firstFrameSent) {
        data.insert(QStringLiteral("status"), 1);
    } else {
        data.insert(QStringLiteral("status"), 0);
        firstFrameSent = true;
    }
    data.insert(QStringLiteral("audio"), QString::fromLatin1(pcm.toBase64()));
    // The audio goes into a copy: written back into the template, every frame would leave the
    // old audio behind in the object's storage and the next frame would copy all of it again.
    QJsonObject frame = params;
    frame.insert(QStringLiteral("data"), data);
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

void XFEngine::OnTextMessageReceived(QString msg) {
    const QJsonDocument doc = QJsonDocument::fromJson(msg.toUtf8());
    if (!doc.isObject()) {
        QLOG_DEBUG() << "Not object:" << msg;
        return;
    }
    const QJsonObject reply = doc.object();
    // A failure reply is only logged: it produces no result, no error signal and no change to the
    // texts.
    if (!isSuccessCode(reply.value(QStringLiteral("code")))) {
        QLOG_WARN() << "识别出错： response:" << msg;
        return;
    }
    const bool wpgs = wpgsEnabled();
    const QJsonObject result =
        reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("result")).toObject();
    AsrResult asr;
    const QString curText = wordsOf(result);
    asr.text = curText;
    const QString pgs = result.value(QStringLiteral("pgs")).toString();
    const bool ls = result.value(QStringLiteral("ls")).toBool();
    QLOG_DEBUG() << "[Asr] XFEngine get msg:" << msg << ", resultText:" << curText
                 << ", everyText:" << sentence;

    // Example with wpgs on and sentence "he": "rpl" with "hello" sets sentence to "hello". Then
    // "apd" with "world" gives finishText "hello", appends "hello" to finishedText and sets
    // sentence to "world". With wpgs off, every reply takes the closing branch, so each reply's
    // words close the previous reply's words. An unknown pgs also closes the sentence, and is
    // logged.
    bool closing = !wpgs || pgs == QLatin1String("apd");
    if (!closing && pgs == QLatin1String("rpl")) {
        sentence = curText;
        asr.text = curText;
    } else {
        if (!closing)
            QLOG_DEBUG() << "pgs 异常 ： result - " << curText << " , pgs - " << pgs;
        asr.isCorrectFinish = true;
        asr.finishText = sentence;
        finishedText += sentence;
        asr.text = sentence;
        sentence = curText;
    }
    // The current words are appended to finishedText and finishText, and sentence is cleared. On
    // the closing path this comes after the earlier sentence was already closed, so each text is
    // counted once.
    if (ls) {
        sentence.clear();
        finishedText += curText;
        asr.finishText += curText;
        asr.text = curText;
        asr.isFinish = 1;
        // The next connection starts again at status 0, because OnConnected resets firstFrameSent.
        socket()->close(QWebSocketProtocol::CloseCodeNormal, QString());
    }
    QLOG_DEBUG() << "[Asr] Calcuted Result:" << asr.toString() << ", everyText" << sentence;
    emit handleResult(asr);
    if (callback)
        callback->onResult(this, asr);
}
