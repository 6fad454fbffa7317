/*
 * Speaks to the AIUI service through the WebSocket base engine. buildUrl signs a fixed parameter
 * set with a SHA-256 checksum over the app key, the current second and the Base64 parameters.
 * Audio chunks go out as binary messages, and the end marker closes the audio. Each JSON result
 * message becomes an AsrResult: the partial text is held in currentText and the settled text in
 * finishedText, then the result is emitted and handed to the callback.
 */
#include "engine/AIUIEngine.h"

#include "engine/IEngineCallback.h"

#include "QsLog.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QWebSocket>

namespace {

const QByteArray kEndMarker = QByteArrayLiteral("--end--");

/// Every "w" of every "cw" element of every "ws" element, in order.
QString wordsOf(const QJsonArray& ws) {
    QString out;
    for (const QJsonValue& word : ws)
        for (const QJsonValue& candidate : word.toObject().value(QLatin1String("cw")).toArray())
            out += candidate.toObject().value(QLatin1String("w")).toString();
    return out;
}

} // namespace

AIUIEngine::AIUIEngine(const QString& url, const QString& appId, const QString& appKey)
    : WebSocketEngine(AIUI, url, appId, appKey, QString()) {
    QLOG_DEBUG() << "run AIUIEngine in thread: "
                 << reinterpret_cast<quintptr>(QThread::currentThreadId());
    // maxConnectAge returns this, so sendAudio ends the audio and reconnects once a connection is
    // 58 seconds old.
    maxConnectSeconds = 58;
}

QString AIUIEngine::engineName() {
    return QStringLiteral("讯飞AIUI,") + appId;
}

QString AIUIEngine::buildUrl() {
    // Cleared on each build, so the scene read back in OnTextMessageReceived is that of the latest
    // connection.
    params = QJsonObject();
    const QString id = authId();
    const struct {
        const char* key;
        QString value;
    } members[] = {
        {"scene", langParam},   {"auth_id", id},
        {"data_type", "audio"}, {"interact_mode", "continuous"},
        {"close_delay", "200"}, {"result_level", "complete"},
        {"aue", "raw"},         {"dwa", "wpgs"},
        {"ptt", "1"},           {"sample_rate", "16000"},
        {"vad_bos", "1000"},
    };
    for (const auto& member : members)
        params.insert(QLatin1String(member.key), member.value);
    const QByteArray paramBase64 = QJsonDocument(params).toJson(QJsonDocument::Compact).toBase64();
    const QString curtime = QString::number(now().toSecsSinceEpoch());
    // The same Base64 bytes go into the checksum and into the param query value. The log for code
    // 10114 names a mismatch between the service clock and the local one, which feeds curtime.
    const QByteArray checksum =
        QCryptographicHash::hash(appKey.toUtf8() + curtime.toUtf8() + paramBase64,
                                 QCryptographicHash::Sha256)
            .toHex();
    // The service checks this exact text: nothing is percent-encoded.
    return url + QStringLiteral("?appid=") + appId + QStringLiteral("&checksum=") +
           QString::fromLatin1(checksum) + QStringLiteral("&curtime=") + curtime +
           QStringLiteral("&param=") + QString::fromLatin1(paramBase64) +
           QStringLiteral("&signtype=sha256");
}

void AIUIEngine::sendAudioFrame(const QByteArray& pcm) {
    socket->sendBinaryMessage(pcm);
}

void AIUIEngine::sendEndOfAudio() {
    socket->sendBinaryMessage(kEndMarker);
}

void AIUIEngine::stop() {
    QLOG_DEBUG() << "AIUIEngine::stop";
    // Goes through sendAudio before the action changes. If a step is pending, the marker is queued
    // behind the audio; if the socket is connected, it is sent after the queue is flushed. ToStop
    // then makes later chunks queue.
    sendAudio(kEndMarker);
    action = ToStop;
}

void AIUIEngine::OnConnected() {
    // Only the partial text is dropped on a new connection; finishedText stays until clean.
    currentText.clear();
    WebSocketEngine::OnConnected();
}

void AIUIEngine::OnError(QAbstractSocket::SocketError socketError) {
    const QString msg =
        errorText(QStringLiteral("连接状态:%1,Socket服务信息:%2,识别模块动作:%3"), socketError);
    // The service closes after each utterance: no error for the dialog.
    if (socketError == QAbstractSocket::RemoteHostClosedError) {
        QLOG_DEBUG() << msg;
        return;
    }
    QLOG_FATAL() << msg;
    emit error(QStringLiteral("AIUI识别服务"), msg);
}

void AIUIEngine::OnTextMessageReceived(const QString& message) {
    const QJsonDocument doc = QJsonDocument::fromJson(message.toUtf8());
    QLOG_DEBUG() << "AIUIEngine get result:" << doc.object();
    if (!doc.isObject()) {
        QLOG_DEBUG() << "not object";
        return;
    }
    const QJsonObject root = doc.object();
    // The code is read as a string: a numeric code gives an empty text and is treated as an error.
    const QString code = root.value(QLatin1String("code")).toString();
    if (code != QLatin1String("0")) {
        QLOG_WARN() << "识别出错： response:" << message;
        if (code == QLatin1String("10114"))
            QLOG_DEBUG() << "服务器时间与本地电脑时间不一致!";
        return;
    }
    if (root.value(QLatin1String("action")).toString() != QLatin1String("result"))
        return;
    const QJsonObject data = root.value(QLatin1String("data")).toObject();
    const bool isFinish = data.value(QLatin1String("is_finish")).toBool();
    const QJsonObject textObject = data.value(QLatin1String("text")).toObject();
    const QString pgs = textObject.value(QLatin1String("pgs")).toString();
    const bool ls = textObject.value(QLatin1String("ls")).toBool();
    const QString cur = wordsOf(textObject.value(QLatin1String("ws")).toArray());

    AsrResult result;
    result.isCorrectFinish = false;
    result.isFinish = isFinish ? 1 : 0;
    const bool english = params.value(QLatin1String("scene"))
                             .toString()
                             .compare(QLatin1String("english"), Qt::CaseInsensitive) == 0;
    // There are three cases. On is_finish, finishText is the held partial plus this message's
    // words. On "apd", the held partial becomes final and the new words start a new partial. On
    // "rpl", the new words replace the partial. Example (not English): with currentText "你好", an
    // apd message carrying "世界" gives text and finishText "你好". finishedText gains "你好" and
    // currentText becomes "世界", so getContent ends with "你好世界".
    if (isFinish) {
        result.isCorrectFinish = true;
        result.finishText = currentText + cur;
        if (english)
            QThread::msleep(50);
    } else if (pgs == QLatin1String("apd")) {
        result.isCorrectFinish = true;
        result.finishText = currentText;
        if (english) {
            // In English the new words are shown and finishedText is not extended.
            result.text = cur;
        } else {
            result.text = currentText;
            finishedText += currentText;
        }
        currentText = cur;
    } else if (pgs == QLatin1String("rpl")) {
        result.text = cur;
        currentText = cur;
    } else {
        QLOG_DEBUG() << "pgs 异常 ： result - " << cur;
    }
    if (!english && ls)
        QLOG_DEBUG() << "AIUIEngine ls : End:" << result.toString() << ", pgs:" << pgs
                     << ",curText: " << finishedText;
    QLOG_DEBUG() << "AIUIEngine Parsed Result:" << result.toString() << ", pgs:" << pgs
                 << ",curText: " << finishedText;
    emit handleResult(result);
    // Set after the signal, so only the callback's copy carries the content.
    result.content = getContent();
    if (callback)
        callback->onResult(this, result);
}
