/*
 * Runs a WebSocket recognition session on top of WsAsrEngine. buildUrl signs each connection URL,
 * and a reply with code 200 triggers the start frame. The first code-10000 reply without data sets
 * ready, which opens the mayStream gate and flushes the audio the base class held back. Audio
 * chunks then go out as Base64 JSON frames with rec_status 1, and the end goes out as rec_status
 * 2. Later code-10000 replies that carry data become AsrResult values, which are emitted and
 * passed to the callback. The shared params object is rebuilt for each outgoing frame.
 */
#include "logic/businessLogic/AsrEngine/TelecomEngine.h"

#include "QsLog.h"
#include "logic/businessLogic/AsrEngine/IAsrCallback.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebSocket>

namespace {
// writeEndOfAudio passes this same value through writeChunk, so the queued end and a caller's own
// marker chunk both become the rec_status 2 frame.
const QByteArray kEndMarker = QByteArrayLiteral("--end--");

// Accepts the number either as JSON text or as a JSON number. A missing key, another type or
// non-numeric text gives 0, which matches none of the codes acted on below. For example, "10000"
// and 10000 both give 10000.
int intOf(const QJsonValue& value) {
    if (value.isString())
        return value.toString().toInt();
    if (value.isDouble())
        return value.toInt();
    return 0;
}
} // namespace

// codeTexts only feeds the debug log in OnTextMessageReceived and never changes control flow.
TelecomEngine::TelecomEngine(const QString& url, const QString& appId, const QString& apiKey,
                             const QString& apiSecret)
    : WsAsrEngine(url, 4, "TelecomEngine"), codeTexts{{200, QStringLiteral("识别引擎握手连接成功")},
                                                      {100, QStringLiteral("调用失败")},
                                                      {101, QStringLiteral("参数异常")},
                                                      {102, QStringLiteral("签名不通过")},
                                                      {103, QStringLiteral("安全校验不通过")},
                                                      {104, QStringLiteral("服务超时")},
                                                      {105, QStringLiteral("系统异常")},
                                                      {106, QStringLiteral("已超并发限额")},
                                                      {10000, QStringLiteral("成功")},
                                                      {10001, QStringLiteral("body 格式错误")},
                                                      {10002, QStringLiteral(
                                                                  "客户端没有发送开始识别请求")}} {
    this->appId = appId;
    this->apiKey = apiKey;
    this->apiSecret = apiSecret;
}

// Clearing ready before connecting closes the mayStream gate, so audio sent before the readiness
// reply waits in the base queue.
void TelecomEngine::open() {
    ready = false;
    connectIdentifyServer();
}

// Does not connect: with connectsOnDemand false, sendAudio never opens the socket, so the
// connection comes from open() or from sendStartFrame.
void TelecomEngine::start() {
    clean();
}

// The end is queued behind any waiting audio and reaches writeEndOfAudio only once the gate lets
// the queue drain.
void TelecomEngine::stop() {
    stopAudio();
    QLOG_DEBUG() << "TelecomEngine::stop()";
}

// Returns only the current sentence, unlike the base version, which prepends finishedText.
QString TelecomEngine::getContent() {
    return sentence;
}

QString TelecomEngine::engineName() {
    return QStringLiteral("电信TelecomEngine,") + appId;
}

QString TelecomEngine::errorSource() const {
    return QStringLiteral("TelecomEngine识别服务");
}

// Each call takes a fresh UUID and a seconds timestamp from the replaceable sources, so every URL
// carries a new signature. The signature is the SHA-256 hex of apiKey, apiSecret, traceId and
// timestamp joined by '-'. With a fixed clock and a fixed UUID source the URL is repeatable.
QString TelecomEngine::buildUrl() {
    params = QJsonObject();
    const QString traceId = newUuid().toString(QUuid::WithoutBraces);
    const QString timestamp = QString::number(now().toSecsSinceEpoch());
    const QString source = apiKey + QLatin1Char('-') + apiSecret + QLatin1Char('-') + traceId +
                           QLatin1Char('-') + timestamp;
    const QString appSign = QString::fromLatin1(
        QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha256).toHex());
    return url + QStringLiteral("?apiKey=%1").arg(apiKey) + QStringLiteral("&appSign=") + appSign +
           QStringLiteral("&traceId=") + traceId + QStringLiteral("&timestamp=") + timestamp;
}

// Resets ready on every connection, so a reconnect waits for a new readiness reply before held
// audio is released.
void TelecomEngine::OnConnected() {
    ready = false;
    WsAsrEngine::OnConnected();
}

void TelecomEngine::sendParams() {
    socket()->sendTextMessage(
        QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)));
}

// A chunk that arrives while the socket is down is dropped without a frame. params is emptied
// first, so no key from the previous frame leaks into this one.
void TelecomEngine::writeChunk(const QByteArray& pcm) {
    if (!socketConnected())
        return;
    params = QJsonObject();
    // A chunk that reads "--end--" up to its first zero byte is the end marker of older callers.
    const int nul = pcm.indexOf('\0');
    if ((nul < 0 ? pcm : pcm.left(nul)) == kEndMarker) {
        params.insert(QStringLiteral("rec_status"), 2);
        QLOG_DEBUG() << "TelecomEngine::--end--";
    } else {
        params.insert(QStringLiteral("audio_stream"), QString::fromLatin1(pcm.toBase64()));
        params.insert(QStringLiteral("rec_status"), 1);
    }
    sendParams();
}

void TelecomEngine::writeEndOfAudio() {
    writeChunk(kEndMarker);
}

void TelecomEngine::sendStartFrame() {
    // A fully unconnected socket is reopened instead, and the start frame then follows the next
    // code-200 reply. In the connecting or closing states the method returns without sending
    // anything.
    if (socket()->state() == QAbstractSocket::UnconnectedState) {
        connectIdentifyServer();
        return;
    }
    QLOG_DEBUG() << "TelecomEngine: state " << socketStateText(socket()->state());
    if (!socketConnected())
        return;
    params = QJsonObject();
    // rec_status 0 opens the request; its option fixes a 16000 sample rate, the rate the base
    // queue's size limit assumes.
    params.insert(QStringLiteral("req_id"), randomId(32));
    params.insert(QStringLiteral("rec_status"), 0);
    params.insert(QStringLiteral("option"),
                  QJsonObject{{QStringLiteral("sample_rate"), 16000},
                              {QStringLiteral("enable_punctuation"), true},
                              {QStringLiteral("enable_inverse_text_normalization"), true}});
    const QString text = QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact));
    QLOG_DEBUG() << "TelecomEngine::initAsrParams:" << text;
    socket()->sendTextMessage(text);
}

// Replies are handled in this order: code 200 sends the start frame; any code other than 10000 is
// only logged; 10000 without data sets ready once and flushes the queue; 10000 with data is
// dropped until ready is set.
void TelecomEngine::OnTextMessageReceived(QString msg) {
    const QJsonDocument doc = QJsonDocument::fromJson(msg.toUtf8());
    if (!doc.isObject()) {
        QLOG_DEBUG() << "not object";
        return;
    }
    const QJsonObject reply = doc.object();
    const int code = intOf(reply.value(QStringLiteral("code")));
    QLOG_DEBUG() << "TelecomEngine code_val:" << code;
    if (codeTexts.contains(code))
        QLOG_DEBUG() << "TelecomEngine code: " << code << "  ,code_val: " << codeTexts.value(code);
    else
        QLOG_DEBUG() << "TelecomEngine error code_val: " << code;
    const bool hasData = reply.contains(QStringLiteral("data"));
    if (code == 200) {
        QLOG_DEBUG() << "TelecomEngine connect server ok.";
        sendStartFrame();
        return;
    }
    if (code != 10000)
        return;
    if (!hasData) {
        if (!ready) {
            QLOG_DEBUG() << "TelecomEngine asr 服务器已准备好识别服务,等待接收客户端的pcm语音数据";
            ready = true;
            // Audio held for readiness goes now, paced, without waiting for the next chunk.
            flushQueue();
        }
        return;
    }
    if (!ready)
        return;
    QLOG_DEBUG() << "TelecomEngine get result:" << msg;
    // A res_status of 4 yields no result. A status of 3 puts the joined text in finishText with
    // isFinish 1 and leaves sentence unchanged; any other status replaces sentence with the
    // partial text.
    const int status = intOf(reply.value(QStringLiteral("res_status")));
    if (status == 4)
        return;
    QString text;
    // Joins the text of every results entry in order. Missing keys give an empty string.
    const QJsonArray pieces =
        reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("results")).toArray();
    for (const QJsonValue& piece : pieces)
        text += piece.toObject().value(QStringLiteral("text")).toString();
    AsrResult result;
    result.isFinish = status == 3 ? 1 : 0;
    if (status == 3) {
        result.isCorrectFinish = true;
        result.finishText = text;
    } else {
        sentence = text;
        result.text = sentence;
        qDebug() << "isFinish = " << false << " , result.text : " << sentence;
    }
    QLOG_DEBUG() << "TelecomEngine Parsed Result:" << result.toString();
    qDebug() << "TelecomEngine Parsed Result:" << result.toString();
    emit handleResult(result);
    // content is set after the emit, so handleResult receivers get the result without content,
    // while the callback gets getContent(), the latest partial sentence.
    result.content = getContent();
    if (callback)
        callback->onResult(this, result);
}
