/*
 * Speaks the AIUI dictation protocol over WsAsrEngine's socket: buildUrl fills the request
 * parameters from the device setting and signs them into the connection URL, audio goes out as
 * binary PCM messages closed by the end marker, and each text reply is parsed into an AsrResult.
 * The parameters kept by the last buildUrl decide, through their scene, how replies are folded, so
 * a reply is read against the URL that opened its connection. `sentence` holds the sentence still
 * being corrected and `finishedText` the sentences already closed, both carried from one reply to
 * the next.
 */
#include "logic/businessLogic/AsrEngine/AIUIEngine.h"
#include "util/CompactJson.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AsrEngine/IAsrCallback.h"
#include "qui/Toast.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QUrl>
#include <QWebSocket>

namespace {

// Compared with the "scene" parameter, which fillParams takes from the setting's ASR language; it
// picks the folding rules and the pause in OnTextMessageReceived.
const QString kEnglishScene = QStringLiteral("english");

using jsontext::compact;

} // namespace

AIUIEngine::AIUIEngine(const QString& url, const QString& appId, const QString& appKey)
    : WsAsrEngine(url, 0, "AIUIEngine") {
    this->appId = appId;
    this->apiKey = appKey;
}

QByteArray AIUIEngine::endMarker() {
    return QByteArrayLiteral("--end--");
}

void AIUIEngine::start() {
    clean();
}

void AIUIEngine::stop() {
    stopAudio();
}

QString AIUIEngine::engineName() {
    // A fixed label followed by the app id, so two AIUI engines with different apps tell apart.
    return QStringLiteral("讯飞AIUI,") + appId;
}

QString AIUIEngine::errorSource() const {
    return QStringLiteral("AIUI识别服务");
}

void AIUIEngine::writeChunk(const QByteArray& pcm) {
    socket()->sendBinaryMessage(pcm);
}

void AIUIEngine::writeEndOfAudio() {
    // Sent as a binary message like the audio, after the last chunk.
    socket()->sendBinaryMessage(endMarker());
}

void AIUIEngine::fillParams() {
    // Rebuilt from empty on each call, so no key of an earlier setting survives; without a context
    // or a setting the scene stays "main" and ptt "1".
    params = QJsonObject();
    QString scene = QStringLiteral("main");
    QString ptt = QStringLiteral("1");
    if (m_context) {
        if (const BaseSetting* setting = m_context->setting) {
            scene = setting->asrLanguage();
            // ptt goes out as the text "1" or "0", as every numeric value below goes out as text.
            ptt = setting->asr_enablePtt ? QStringLiteral("1") : QStringLiteral("0");
        }
    }
    params.insert(QStringLiteral("scene"), scene);
    params.insert(QStringLiteral("auth_id"), authId(0));
    params.insert(QStringLiteral("data_type"), QStringLiteral("audio"));
    params.insert(QStringLiteral("interact_mode"), QStringLiteral("continuous"));
    params.insert(QStringLiteral("close_delay"), QStringLiteral("200"));
    params.insert(QStringLiteral("result_level"), QStringLiteral("complete"));
    params.insert(QStringLiteral("aue"), QStringLiteral("raw"));
    params.insert(QStringLiteral("dwa"), QStringLiteral("wpgs"));
    params.insert(QStringLiteral("ptt"), ptt);
    params.insert(QStringLiteral("sample_rate"), QStringLiteral("16000"));
    params.insert(QStringLiteral("vad_bos"), QStringLiteral("1000"));
}

QString AIUIEngine::buildUrl() {
    fillParams();
    // The JSON is Base64-encoded before signing, and this Base64 text, not the JSON, is what the
    // checksum and the "param" query value carry.
    const QString param = QString::fromLatin1(compact(params).toUtf8().toBase64());
    const QString curtime = QString::number(now().toSecsSinceEpoch());
    // The hash input is the app key, then curtime in seconds, then the Base64 param, joined with
    // nothing between them; toHex gives lowercase hex.
    const QString checksum = QString::fromLatin1(
        QCryptographicHash::hash((apiKey + curtime + param).toUtf8(), QCryptographicHash::Sha256)
            .toHex());
    // The checksum covers the Base64 text itself; on the wire it is encoded, since a "+" of it
    // would otherwise reach the service as a blank.
    return url + QStringLiteral("?appid=") + appId + QStringLiteral("&checksum=") + checksum +
           QStringLiteral("&curtime=") + curtime + QStringLiteral("&param=") +
           QString::fromLatin1(QUrl::toPercentEncoding(param)) + QStringLiteral("&signtype=sha256");
}

void AIUIEngine::OnTextMessageReceived(QString msg) {
    const QJsonDocument document = QJsonDocument::fromJson(msg.toUtf8());
    // Taken before the isObject test so the log line below also prints for replies that are no
    // object, which give an empty object here.
    const QJsonObject reply = document.object();
    QLOG_DEBUG() << "AIUIEngine get result:" << compact(reply);
    if (!document.isObject()) {
        QLOG_DEBUG() << "not object";
        return;
    }
    // The code is read as a JSON string; any value other than "0" ends handling after the warning,
    // with no result emitted.
    const QString code = reply.value(QStringLiteral("code")).toString();
    if (code != QLatin1String("0")) {
        QLOG_WARN() << "识别出错： response:" << msg;
        // 10114 additionally shows a toast saying the server's and the local clock disagree.
        if (code == QLatin1String("10114")) {
            Toast::instance()->show(
                2,
                LangHelper::getUIString(QStringLiteral("fwqsj"),
                                        QStringLiteral("服务器时间与本地电脑时间不一致!")),
                2000);
        }
        return;
    }
    // Only "result" actions carry text; replies with any other action are dropped silently.
    if (reply.value(QStringLiteral("action")).toString() != QLatin1String("result"))
        return;

    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    const bool isFinish = data.value(QStringLiteral("is_finish")).toBool();
    const QJsonObject text = data.value(QStringLiteral("text")).toObject();
    const QString pgs = text.value(QStringLiteral("pgs")).toString();
    const bool ls = text.value(QStringLiteral("ls")).toBool();
    QString curText;
    // curText joins the "w" of every candidate of every word in order, so a word listing two
    // candidates contributes both.
    for (const QJsonValue& word : text.value(QStringLiteral("ws")).toArray()) {
        for (const QJsonValue& candidate : word.toObject().value(QStringLiteral("cw")).toArray())
            curText += candidate.toObject().value(QStringLiteral("w")).toString();
    }

    AsrResult result;
    result.isFinish = isFinish ? 1 : 0;
    const bool english = params.value(QStringLiteral("scene")).toString() == kEnglishScene;

    // Example, non-English: sentence is "hello", an "apd" reply with curText "world" gives
    // finishText and text "hello", adds "hello" to finishedText and makes "world" the open
    // sentence; a finishing reply instead closes with sentence plus curText.
    if (pgs == QLatin1String("apd") || isFinish) {
        result.isCorrectFinish = true;
        if (isFinish) {
            result.finishText = sentence + curText;
            // The service's English scene needs the pause before the next utterance's audio.
            if (english)
                QThread::msleep(50);
        } else if (!english) {
            result.finishText = sentence;
            finishedText += sentence;
            result.text = sentence;
            sentence = curText;
        } else {
            result.finishText = sentence;
            result.text = curText;
            sentence = curText;
        }
    } else if (pgs == QLatin1String("rpl")) {
        sentence = curText;
        result.text = curText;
    } else {
        QLOG_DEBUG() << "pgs 异常 ： result - " << curText;
    }

    // ls only adds a log line; it changes nothing in the result.
    if (!english && ls) {
        QLOG_DEBUG() << "AIUIEngine ls : End:" << result.toString() << ", pgs:" << pgs
                     << ",curText: " << finishedText;
    }
    QLOG_DEBUG() << "AIUIEngine Parsed Result:" << result.toString() << ", pgs:" << pgs
                 << ",curText: " << finishedText;

    // The signal gets the result before content is set; only the callback's copy carries
    // getContent().
    emit handleResult(result);
    result.content = getContent();
    if (callback)
        callback->onResult(this, result);
}
