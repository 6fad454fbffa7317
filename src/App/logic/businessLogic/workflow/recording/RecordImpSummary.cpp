// The recording's summary: the device's AI setting from the backend, then the chat-completion
// service it names. Both run on the recording's save thread, each in a local event loop.
#include "logic/businessLogic/workflow/recording/RecordImp.h"
#include "util/CompactJson.h"

#include "HttpLogMask.h"
#include "LangHelper.h"
#include "QsLog.h"
#include "util/AppHelper.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <memory>

using HttpRequest::HttpLogMask;

namespace {

// Bounds of the two requests in milliseconds. They are atomic so that setAiTimeoutsMs can change
// them from another thread while a save thread reads them.
std::atomic<int> settingTimeoutMs{5000};
std::atomic<int> summaryTimeoutMs{20000};

/// Waits for the reply in a local loop; the reply is aborted (and so finished) after the bound.
void waitFor(QNetworkReply* reply, int timeoutMs) {
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The timer is parented to the reply, so it goes away with the reply. Aborting makes the reply
    // emit finished, which quits the loop, so the wait ends by the bound at the latest.
    QTimer::singleShot(timeoutMs, reply, &QNetworkReply::abort);
    // A reply that has already finished will not emit finished again, so the loop is skipped
    // rather than waiting out the whole bound.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

using jsontext::compact;

} // namespace

// Applies to later requests only: waitFor takes the bound by value, so a request already waiting
// keeps the one it started with.
void RecordImp::setAiTimeoutsMs(int settingMs, int summaryMs) {
    settingTimeoutMs = settingMs;
    summaryTimeoutMs = summaryMs;
}

bool RecordImp::isAllowedServiceUrl(const QString& hostUrl) {
    const QUrl url(hostUrl);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

// Fetches the device's AI setting (key, service address and model) for requestSummary. It returns
// false and leaves the stored setting unchanged on a network error, a timeout or a response code
// other than the text "0".
bool RecordImp::getOpenAiKey(const QString& deviceToken) {
    const QString base = AppHelper::apiBaseUrl() +
                         QStringLiteral("api-product/aiSetting/getUrl/v2.1?engines=OPENAI_AI&"
                                        "deviceToken=%1");
    // The token is percent-encoded so that characters such as "&" or "+" cannot end or alter the
    // query. fromEncoded keeps QUrl from encoding it a second time.
    const QUrl url = QUrl::fromEncoded(
        base.arg(QString::fromLatin1(QUrl::toPercentEncoding(deviceToken))).toUtf8());
    QLOG_DEBUG() << "RecordImp::getOpenAiKey";
    // Logs the address with an empty token, so the token itself is not written to the log.
    QLOG_DEBUG() << "openAiUrl: " << base.arg(QString());

    QNetworkAccessManager manager;
    // Declared after the manager, so the reply is deleted before the manager that made it.
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    waitFor(reply.get(), settingTimeoutMs);
    if (reply->error() != QNetworkReply::NoError) {
        QLOG_DEBUG() << HttpLogMask::maskErrorText(reply->errorString(), url);
        return false;
    }
    const QByteArray body = reply->readAll();
    // A body that is not a JSON object yields an empty object, which then fails the code check
    // below.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    QLOG_DEBUG() << QString::fromUtf8(
                        HttpLogMask::maskJson(QJsonDocument(object).toJson(QJsonDocument::Compact)))
                 << "is getted.";
    // The backend sends the code as text; any other form is no success.
    const QJsonValue code = object.value(QStringLiteral("resp_code"));
    if (!code.isString() || code.toString() != QLatin1String("0"))
        return false;
    const QJsonObject datas = object.value(QStringLiteral("datas")).toObject();
    QJsonObject setting;
    // A missing or non-string field is stored as an empty string, so the stored setting always has
    // all three keys.
    for (const char* key : {"appKey", "hostUrl", "version"}) {
        const QString name = QString::fromLatin1(key);
        setting.insert(name, datas.value(name).toString());
    }
    {
        // The whole setting is replaced in one step under m_mutex.
        QMutexLocker lock(&m_mutex);
        m_aiSetting = setting;
    }
    QLOG_DEBUG() << "appKey is getted.";
    return true;
}

// Asks the chat-completion service for a summary of the transcript and returns the first choice's
// message content. A refused address, a network error, a timeout or an empty choice list each give
// an empty string.
QString RecordImp::requestSummary(const QString& transcript) {
    const QJsonObject setting = aiSetting();
    const QString hostUrl = setting.value(QStringLiteral("hostUrl")).toString();
    // The service receives the key and the transcript: never over a plain remote connection.
    if (!isAllowedServiceUrl(hostUrl)) {
        QLOG_WARN() << "RecordImp::requestSummary: refused a service address that is neither "
                       "https nor loopback:"
                    << hostUrl;
        return QString();
    }
    const QUrl url(hostUrl + QStringLiteral("/v1/chat/completions"));
    QNetworkRequest request(url);
    // The stored appKey is sent as the bearer token.
    request.setRawHeader("Authorization",
                         QStringLiteral("Bearer %1")
                             .arg(setting.value(QStringLiteral("appKey")).toString())
                             .toUtf8());
    request.setRawHeader("content-type", "application/json");
    request.setRawHeader("Cache-Control", "no-store");

    QJsonObject system;
    system.insert(QStringLiteral("content"), QStringLiteral("You are a helpful assistant."));
    system.insert(QStringLiteral("role"), QStringLiteral("system"));
    // The user message is the localized prompt followed directly by the transcript, with no
    // separator between them.
    QJsonObject user;
    user.insert(
        QStringLiteral("content"),
        LangHelper::getUIString(
            QStringLiteral("i18n_completion_tips"),
            QStringLiteral("以下是一段录音转成的文字，可能是单人讲话或是多人对话，请根据转成"
                           "的文字，直接分别生成概要和要点。")) +
            transcript);
    user.insert(QStringLiteral("role"), QStringLiteral("user"));
    QJsonObject body;
    body.insert(QStringLiteral("messages"), QJsonArray{system, user});
    // The model name comes from the setting's version field.
    body.insert(QStringLiteral("model"), setting.value(QStringLiteral("version")).toString());

    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(
        manager.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    waitFor(reply.get(), summaryTimeoutMs);
    if (reply->error() != QNetworkReply::NoError) {
        QLOG_DEBUG() << HttpLogMask::maskErrorText(reply->errorString(), url)
                     << "url :" << url.toString();
        return QString();
    }
    // Only choices[0].message.content is used. A missing field anywhere along that path gives an
    // empty string.
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    QLOG_DEBUG() << "complete : " << compact(answer) << "is getted.";
    const QJsonArray choices = answer.value(QStringLiteral("choices")).toArray();
    if (choices.isEmpty())
        return QString();
    return choices.at(0)
        .toObject()
        .value(QStringLiteral("message"))
        .toObject()
        .value(QStringLiteral("content"))
        .toString();
}
