/*
 * Speaks the XF dictation protocol on top of the shared WebSocket machinery. buildSignedUrl signs
 * a fresh URL with an HMAC-SHA256 over host, date and request line, then rebuilds the JSON frame
 * template in params. sendFrame reuses that template for every outgoing frame, stamping the status
 * from firstFrameSent and the audio in Base64, and OnConnected clears firstFrameSent so each
 * connection opens a new session. Replies arrive in OnTextMessageReceived, which joins the word
 * candidates into text, keeps the pending sentence in currentText and the settled text in
 * finishedText, and closes the socket once a reply is marked last.
 */
#include "engine/XFEngine.h"

#include "engine/IEngineCallback.h"

#include "HttpLogMask.h"
#include "QsLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QUrl>
#include <QWebSocket>
#include <QtDebug>

// Passes XF_ASR to the shared base as the engine type; no frame of this engine has gone out yet.
XFEngine::XFEngine(const QString& url, const QString& appId, const QString& appKey,
                   const QString& appSecret)
    : WebSocketEngine(XF_ASR, url, appId, appKey, appSecret) {
    firstFrameSent = false;
}

// A fixed label followed by the app id, so two accounts give two different names.
QString XFEngine::engineName() {
    return QStringLiteral("讯飞云平台") + appId;
}

// QStringList::value gives an empty text for a missing part: langParam "a,b" yields language a,
// accent b and an empty rlang, and an empty langParam leaves all three parts empty.
QString XFEngine::languagePart() const {
    return langParam.split(QLatin1Char(',')).value(0);
}

QString XFEngine::accentPart() const {
    return langParam.split(QLatin1Char(',')).value(1);
}

QString XFEngine::rlangPart() const {
    return langParam.split(QLatin1Char(',')).value(2);
}

// The time is turned to UTC before formatting because the pattern writes a literal GMT; a local
// time would be off by its zone offset.
QString XFEngine::httpDate(const QDateTime& time) {
    // The C library's pattern follows LC_TIME, which a Qt program takes from the user's locale;
    // the service only accepts English names.
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}

// The signed text is three lines, host, date and the GET request line on the endpoint's path, in
// the order the headers list of the authorization names them; the signature is the Base64 of an
// HMAC-SHA256 of that text keyed by appSecret.
QString XFEngine::buildAuthUrl() {
    const QUrl endpoint(url);
    const QString host = endpoint.host(QUrl::FullyEncoded);
    const QString path = endpoint.path(QUrl::FullyEncoded);
    // Taken once and used both in the signed text and in the query, so the two dates always agree.
    const QString date = httpDate(now());
    const QString signedText = QStringLiteral("host: ") + host + QStringLiteral("\ndate: ") + date +
                               QStringLiteral("\nGET ") + path + QStringLiteral(" HTTP/1.1");
    const QByteArray signature =
        QMessageAuthenticationCode::hash(signedText.toUtf8(), appSecret.toLocal8Bit(),
                                         QCryptographicHash::Sha256)
            .toBase64();
    // Any key length is signed whole.
    const QString authorization =
        QStringLiteral("api_key=\"%1\", algorithm=\"%2\", headers=\"%3\", signature=\"%4\"")
            .arg(appKey, QStringLiteral("hmac-sha256"), QStringLiteral("host date request-line"),
                 QString::fromLatin1(signature));
    // The whole authorization text is Base64-encoded and the date percent-encoded for its spaces,
    // commas and colons; the query is appended with a question mark straight onto url.
    return url + QStringLiteral("?authorization=") +
           QString::fromLatin1(authorization.toUtf8().toBase64()) + QStringLiteral("&host=") +
           host + QStringLiteral("&date=") + QString::fromLatin1(QUrl::toPercentEncoding(date));
}

// Overwrites the common, business and data sections of params on every run; any other keys already
// in params are left as they are.
void XFEngine::buildParams() {
    QJsonObject common;
    common.insert(QStringLiteral("app_id"), appId);
    QJsonObject business;
    business.insert(QStringLiteral("language"), languagePart());
    business.insert(QStringLiteral("vad_eos"), 20000);
    const QString accent = accentPart();
    // With no accent part the accent falls back to mandarin.
    business.insert(QStringLiteral("accent"),
                    accent.isEmpty() ? QStringLiteral("mandarin") : accent);
    const QString rlang = rlangPart();
    // An empty rlang part leaves the key out altogether rather than sending it empty.
    if (!rlang.isEmpty())
        business.insert(QStringLiteral("rlang"), rlang);
    business.insert(QStringLiteral("ptt"), 1);
    business.insert(QStringLiteral("dwa"), QStringLiteral("wpgs"));
    business.insert(QStringLiteral("domain"), QStringLiteral("iat"));
    QJsonObject data;
    // Only the template's status; sendFrame sets the real status on every frame.
    data.insert(QStringLiteral("status"), 1);
    data.insert(QStringLiteral("format"), QStringLiteral("audio/L16;rate=16000"));
    data.insert(QStringLiteral("encoding"), QStringLiteral("raw"));
    params.insert(QStringLiteral("common"), common);
    params.insert(QStringLiteral("business"), business);
    params.insert(QStringLiteral("data"), data);
    QLOG_DEBUG() << "XFEngine Params are :"
                 << QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact));
}

// Signs before rebuilding the template, so each connection gets a fresh date and parameters taken
// from the current langParam.
QString XFEngine::buildSignedUrl() {
    const QString signedUrl = buildAuthUrl();
    buildParams();
    return signedUrl;
}

// Copies the data section out of params, sets status and audio, and writes it back, so params
// always holds the last frame sent. After a connection frames go 0, 1, 1, and so on; the last
// frame sends 2 and clears firstFrameSent, so any later frame starts over with 0.
void XFEngine::sendFrame(const QByteArray& audio, bool last) {
    QJsonObject data = params.value(QLatin1String("data")).toObject();
    if (last) {
        data.insert(QStringLiteral("status"), 2);
        firstFrameSent = false;
    } else if (firstFrameSent) {
        data.insert(QStringLiteral("status"), 1);
    } else {
        data.insert(QStringLiteral("status"), 0);
        firstFrameSent = true;
    }
    data.insert(QStringLiteral("audio"), QString::fromLatin1(audio.toBase64()));
    params.insert(QStringLiteral("data"), data);
    // The frame goes out on the socket at once, independent of the audio queue.
    socket->sendTextMessage(
        QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)));
}

// Sends the empty last frame, status 2, and only then marks the action ToStop; the socket stays
// open for the final reply, whose ls flag closes it.
void XFEngine::stop() {
    sendFrame(QByteArray(), true);
    action = ToStop;
    qDebug() << "XFEngine::stop()";
}

void XFEngine::clean() {
    QLOG_DEBUG() << "XFEngine::clean()";
    WebSocketEngine::clean();
}

void XFEngine::OnConnected() {
    // Each connection's first frame opens a new session on the service: status 0.
    firstFrameSent = false;
    WebSocketEngine::OnConnected();
}

void XFEngine::OnError(QAbstractSocket::SocketError socketError) {
    // A refused opening may quote the signed URL.
    const QString detail =
        HttpRequest::HttpLogMask::maskErrorText(socket->errorString(), socket->requestUrl());
    // errorText fills the first three placeholders; the masked detail takes the fourth.
    const QString msg =
        errorText(QStringLiteral("连接状态:%1,Socket服务信息:%2,识别模块动作:%3,出错信息:%4"),
                  socketError)
            .arg(detail);
    // The remote end closing is only traced; every other error is logged as fatal, and both kinds
    // are emitted alike.
    if (socketError == QAbstractSocket::RemoteHostClosedError)
        QLOG_TRACE() << msg;
    else
        QLOG_FATAL() << msg;
    emit error(QStringLiteral("XF识别服务"), msg);
}

namespace {

/// 0, "0", an empty text or no code at all: the reply is a result.
bool isSuccessCode(const QJsonValue& code) {
    if (code.isUndefined() || code.isNull())
        return true;
    if (code.isDouble())
        return code.toDouble() == 0;
    if (code.isString())
        return code.toString().isEmpty() || code.toString() == QLatin1String("0");
    // Any other JSON type, such as a bool, array or object, counts as an error code.
    return false;
}

} // namespace

// A reply that is not a JSON object, or carries a failing code, is logged and dropped without any
// result.
void XFEngine::OnTextMessageReceived(const QString& message) {
    const QJsonDocument doc = QJsonDocument::fromJson(message.toUtf8());
    if (!doc.isObject()) {
        QLOG_DEBUG() << "Not object:" << message;
        return;
    }
    const QJsonObject root = doc.object();
    if (!isSuccessCode(root.value(QLatin1String("code")))) {
        QLOG_WARN() << "识别出错： response:" << message;
        return;
    }
    AsrResult result;
    result.isCorrectFinish = false;
    // Stays -1 unless the reply is the last one, which sets it to 1.
    result.isFinish = -1;
    const QJsonObject res =
        root.value(QLatin1String("data")).toObject().value(QLatin1String("result")).toObject();
    // Every candidate of every word is concatenated, so a word with two candidates contributes
    // both.
    QString every;
    for (const QJsonValue& word : res.value(QLatin1String("ws")).toArray())
        for (const QJsonValue& candidate : word.toObject().value(QLatin1String("cw")).toArray())
            every += candidate.toObject().value(QLatin1String("w")).toString();
    result.text = every;
    const QString pgs = res.value(QLatin1String("pgs")).toString();
    const bool ls = res.value(QLatin1String("ls")).toBool();
    QLOG_DEBUG() << "[Asr] XFEngine get msg:" << message << ", resultText:" << every
                 << ", everyText:" << currentText;
    // rpl replaces the pending sentence without settling anything; any other pgs settles the old
    // pending text into finishedText and finishText, then starts a new one. Replies a (apd), ab
    // (rpl), c (apd) give currentText a, then ab, then finishedText ab with currentText c.
    if (pgs == QLatin1String("rpl")) {
        currentText = every;
        result.text = every;
    } else {
        if (pgs != QLatin1String("apd"))
            QLOG_DEBUG() << "pgs 异常 ： result - " << every << " , pgs - " << pgs;
        result.isCorrectFinish = true;
        result.finishText = currentText;
        finishedText += currentText;
        result.text = currentText;
        currentText = every;
    }
    // The last reply settles its own text as well and closes the socket normally; finishText then
    // holds the settled pending text, unless the reply was rpl, followed by this text.
    if (ls) {
        currentText.clear();
        finishedText += every;
        result.finishText += every;
        result.text = every;
        result.isFinish = 1;
        socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    }
    QLOG_DEBUG() << "[Asr] Calcuted Result:" << result.toString() << ", everyText" << currentText;
    // The result goes to the signal first and then, when one is set, to the callback.
    emit handleResult(result);
    if (callback)
        callback->onResult(this, result);
}
