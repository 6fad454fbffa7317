/*
 * Streams raw PCM to a speech-recognition WebSocket service and turns its JSON text replies into
 * results for the callback. Each connection URL is signed in buildUrl from appId, a seconds
 * timestamp and apiKey. Audio goes out through writeChunk as binary messages, and writeEndOfAudio
 * closes the stream with a compact {"end":true} frame. Only replies whose code is the string "0"
 * and whose action is "result" are parsed. A reply with "ls" true becomes finishText; any other
 * reply replaces the running sentence that getContent returns.
 */
#include "logic/businessLogic/AsrEngine/XFLongEngine.h"

#include "QsLog.h"
#include "logic/businessLogic/AsrEngine/IAsrCallback.h"
#include "util/JsonHelper.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QUrl>
#include <QWebSocket>

XFLongEngine::XFLongEngine(const QString& url, const QString& appId, const QString& apiKey)
    : WsAsrEngine(url, 5, "XFLongEngine") {
    this->appId = appId;
    this->apiKey = apiKey;
}

QByteArray XFLongEngine::endFrame() {
    return QJsonDocument(QJsonObject{{QStringLiteral("end"), true}}).toJson(QJsonDocument::Compact);
}

// Starting opens nothing here; it only resets the engine's state through clean.
void XFLongEngine::start() {
    clean();
}

void XFLongEngine::stop() {
    stopAudio();
    // The end frame is only logged here; the frame itself is sent by writeEndOfAudio.
    QLOG_DEBUG() << "XFLongEngine::stop() -> " << QString::fromUtf8(endFrame());
}

QString XFLongEngine::getContent() {
    return sentence;
}

QString XFLongEngine::engineName() {
    return QStringLiteral("电信XFLongEngine,") + appId;
}

QString XFLongEngine::errorSource() const {
    return QStringLiteral("XFLongEngine识别服务");
}

QString XFLongEngine::buildUrl() {
    // The signature input is appId followed by the timestamp in seconds: appId "a" with ts "100"
    // gives MD5 of "a100" as 32 hex characters. That hex text is then the HMAC-SHA1 message, keyed
    // by apiKey, and the result is Base64.
    const QString ts = QString::number(now().toSecsSinceEpoch());
    const QString md = QString::fromLatin1(
        QCryptographicHash::hash((appId + ts).toLatin1(), QCryptographicHash::Md5).toHex());
    QLOG_DEBUG() << "md : " << md;
    const QByteArray signa =
        QMessageAuthenticationCode::hash(md.toUtf8(), apiKey.toUtf8(), QCryptographicHash::Sha1)
            .toBase64();
    // Encoded: a "+" of the signature would otherwise reach the service as a blank.
    return url + QStringLiteral("?appid=%1&ts=%2&signa=%3&transStrategy=2")
                     .arg(appId, ts,
                          QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(signa))));
}

void XFLongEngine::writeChunk(const QByteArray& pcm) {
    socket()->sendBinaryMessage(pcm);
}

void XFLongEngine::writeEndOfAudio() {
    socket()->sendBinaryMessage(endFrame());
}

void XFLongEngine::OnTextMessageReceived(QString msg) {
    const QJsonObject reply = QJsonDocument::fromJson(msg.toUtf8()).object();
    const QJsonValue code = reply.value(QStringLiteral("code"));
    // A numeric 0, a missing code or a reply that is not JSON all count as errors; they are logged
    // and give no result.
    if (!code.isString() || code.toString() != QLatin1String("0")) {
        QLOG_WARN() << "识别出错： response:" << msg;
        return;
    }
    // Replies with any other action are dropped silently. The comparison ignores case, so "Result"
    // also passes.
    if (reply.value(QStringLiteral("action"))
            .toString()
            .compare(QLatin1String("result"), Qt::CaseInsensitive) != 0)
        return;
    // The "data" field is itself JSON text, so it is parsed a second time.
    const QJsonObject data =
        JsonHelper::Parse(reply.value(QStringLiteral("data")).toString()).object();
    QString text;
    // Words are joined in order from cn.st.rt[].ws[].cw[].w. Any missing level yields an empty
    // array, so the text is empty rather than failing.
    const QJsonArray blocks = data.value(QStringLiteral("cn"))
                                  .toObject()
                                  .value(QStringLiteral("st"))
                                  .toObject()
                                  .value(QStringLiteral("rt"))
                                  .toArray();
    for (const QJsonValue& block : blocks) {
        for (const QJsonValue& wordSlot : block.toObject().value(QStringLiteral("ws")).toArray()) {
            for (const QJsonValue& word : wordSlot.toObject().value(QStringLiteral("cw")).toArray())
                text += word.toObject().value(QStringLiteral("w")).toString();
        }
    }
    const bool final = data.value(QStringLiteral("ls")).toBool();
    AsrResult result;
    // Final text is not stored in sentence, so getContent keeps the last intermediate text.
    if (final) {
        result.finishText = text;
        result.isCorrectFinish = true;
    } else {
        // Each intermediate reply replaces the sentence whole instead of appending to it.
        sentence = text;
        result.text = sentence;
    }
    QLOG_DEBUG() << "XFLongEngine Parsed Result:" << result.toString();
    if (callback)
        callback->onResult(this, result);
}
