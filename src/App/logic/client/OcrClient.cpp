/*
 * Recognises text in an image through an OCR service that needs an access token. recognize first
 * asks requestAccessToken, which answers at once when m_accessToken is held and otherwise fetches
 * a token with the OCR engine's key and secret. Only on code 0 does sendRecognition post the
 * image, and handleRecognition then turns the answer into lines for the caller. The token is
 * shared by every recognition and is cleared when the service reports it invalid or expired, so
 * the next call fetches a new one. Callbacks receive lines, an error text and a code, with 0
 * meaning success.
 */
#include "logic/client/OcrClient.h"

#include "RunEnv.h"
#include "TUI.h"
#include "config/language/EngineConfig.h"
#include "config/language/Engines.h"
#include "logic/client/ServiceSettings.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpHelper.h"
#include "orm/http/RawHttpInterceptor.h"
#include "util/AppHelper.h"
#include "util/Base64.h"
#include "util/JsonHelper.h"
#include "util/LogStat.h"
#include "util/StatUtil.h"

#include "QsLog.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

using namespace HttpRequest;

namespace {

const char* const kNotJson = "获取的回应不是Json字符串!";
// The service's codes for an access token it does not (or no longer) accept.
constexpr int kTokenInvalid = 110;
constexpr int kTokenExpired = 111;

QString noPermissionText() {
    return TUI::tr("获取百度接口权限失败");
}

} // namespace

OcrClient* OcrClient::instance() {
    static OcrClient client;
    return &client;
}

// No base URL is set: every request builds its full address from serviceUrl at call time.
OcrClient::OcrClient() : BaseClient(QString(), 0) {}

OcrClient::Credentials OcrClient::credentials() {
    // The first engine of the OCR type wins. With none, empty credentials are returned and the
    // token request goes out with empty keys.
    for (const EngineConfig* engine : Engines::instance()->engines()) {
        if (engine->type == Engines::BAIDU_OCR)
            return {engine->appKey, engine->appSecret};
    }
    QLOG_WARN() << "No OCR engine record in the engine list";
    return {};
}

QString OcrClient::serviceUrl() {
    QString url = ServiceSettings::ocrUrl().trimmed();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QByteArray OcrClient::imageField(const QImage& image) {
    // The JPEG base64 text holds '+', '/' and '=', which form decoding would alter. It is
    // percent-encoded here and passed to formParamEncoded as already encoded.
    return QUrl::toPercentEncoding(QString::fromLatin1(imageToJpegBase64(image)));
}

void OcrClient::recognize(const QImage& image, const QString& language, OcrCallback callback) {
    // The image, language and callback are captured by value because the token may arrive later
    // with a network answer. The token callback's text argument is ignored.
    requestAccessToken([this, image, language, callback](const QString&, int code) {
        // Any token failure reaches the caller as no lines, a permission text and code 1.
        if (code != 0) {
            if (callback)
                callback(QStringList(), noPermissionText(), 1);
            return;
        }
        sendRecognition(image, language, callback);
    });
}

void OcrClient::recognizeFile(const QString& path, const QString& language, OcrCallback callback) {
    // A missing file is only logged, and the callback is not called.
    if (!QFileInfo::exists(path)) {
        QLOG_ERROR_STAT(QStringLiteral("File doesn't exist"));
        return;
    }
    recognize(QImage(path), language, std::move(callback));
}

void OcrClient::sendRecognition(const QImage& image, const QString& language,
                                OcrCallback callback) {
    HttpClient client(serviceUrl() + QStringLiteral("/rest/2.0/ocr/v1/general_basic"));
    RawHttpInterceptor* interceptor = rawInterceptor(client);
    client.proxy(AppHelper::proxyServerFor(0));
    client.useJson(false);
    // The token is read when the request is built, after requestAccessToken has set it.
    client.param(QStringLiteral("access_token"), m_accessToken);
    client.formParamEncoded(QStringLiteral("image"), imageField(image));
    // "auto" asks the service to detect the language. Any other value is passed through as the
    // language type.
    if (language == QLatin1String("auto"))
        client.formParam(QStringLiteral("detect_language"), QStringLiteral("true"));
    else
        client.formParam(QStringLiteral("language_type"), language);
    client.success([this, interceptor, callback](const QString& body) {
        handleRecognition(body, interceptor->requestDump(), callback);
    });
    client.post();
}

void OcrClient::handleRecognition(const QString& body, const QString& requestDump,
                                  const OcrCallback& callback) {
    const QJsonDocument document = JsonHelper::Parse(body.toUtf8());
    if (!document.isObject()) {
        // An HTML error page is no recognition: no lines and no usage to count.
        QLOG_WARN() << kNotJson;
        HttpHelper::instance()->dump(requestDump, body.toUtf8());
        if (callback)
            callback(QStringList(), QString::fromUtf8(kNotJson), 1);
        return;
    }
    const QJsonObject object = document.object();
    if (object.contains(QLatin1String("error_msg"))) {
        // toVariant().toInt() reads the code whether the service sends a number or a numeric
        // string.
        const int code = object.value(QLatin1String("error_code")).toVariant().toInt();
        if (code == kTokenInvalid || code == kTokenExpired) {
            // The next recognition fetches a new token instead of failing until a restart.
            QLOG_INFO() << "OCR access token refused, code" << code << "- cleared";
            m_accessToken.clear();
        }
        // The service's own code is passed on, so callers can tell it apart from the local code 1.
        if (callback)
            callback(QStringList(), object.value(QLatin1String("error_msg")).toString(), code);
        return;
    }
    QStringList lines;
    // A missing words_result yields no lines, yet the call still counts as a success below.
    for (const QJsonValue& item : object.value(QLatin1String("words_result")).toArray())
        lines << item.toObject().value(QLatin1String("words")).toString();
    // Usage is counted only when a recognition reaches this point, since the error paths above
    // return first.
    StatUtil::sendUsageEvent(QStringLiteral("ocr"), QStringLiteral("baidu_ocr"), 1,
                             QStringLiteral("number"), credentials().apiKey, QStringLiteral("OCR"),
                             nullptr, nullptr);
    if (callback)
        callback(lines, QString(), 0);
}

void OcrClient::requestAccessToken(TokenCallback callback) {
    // A held token answers at once with code 0, and its text is not an error.
    if (!m_accessToken.isEmpty()) {
        if (callback)
            callback(QStringLiteral("AccessToken Existed"), 0);
        return;
    }
    const Credentials keys = credentials();
    HttpClient client(serviceUrl() + QStringLiteral("/oauth/2.0/token"));
    RawHttpInterceptor* interceptor = rawInterceptor(client);
    client.proxy(AppHelper::proxyServerFor(0));
    // The service reads the secret from the query; the HTTP layer masks it in every log line.
    client.param(QStringLiteral("grant_type"), QStringLiteral("client_credentials"));
    client.param(QStringLiteral("client_id"), keys.apiKey);
    client.param(QStringLiteral("client_secret"), keys.secretKey);
    client.success([this, interceptor, callback](const QString& body) {
        handleToken(body, interceptor->requestDump(), callback);
    });
    // A transport failure passes the HTTP layer's text and code straight to the caller before
    // logging.
    client.fail([callback](const QString& text, int code) {
        if (callback)
            callback(text, code);
        QLOG_ERROR_STAT(QStringLiteral("Fail to get Baidu ocr access token:") + text);
    });
    client.post();
}

void OcrClient::handleToken(const QString& body, const QString& requestDump,
                            const TokenCallback& callback) {
    const QJsonDocument document = JsonHelper::Parse(body.toUtf8());
    // An answer that is not JSON is logged and dumped, and the callback is not called.
    if (!document.isObject()) {
        QLOG_ERROR_STAT(QString::fromUtf8(kNotJson));
        HttpHelper::instance()->dump(requestDump, body.toUtf8());
        return;
    }
    const QJsonObject object = document.object();
    // The service's error and description become the caller's text with code 1, and no token is
    // stored.
    if (object.contains(QLatin1String("error"))) {
        const QString message =
            TNotify::tr("获取百度AccessToken出错: %1 %2")
                .arg(object.value(QLatin1String("error")).toString(),
                     object.value(QLatin1String("error_description")).toString());
        if (callback)
            callback(message, 1);
        QLOG_ERROR_STAT(message);
        return;
    }
    // A JSON object without an error counts as success. A missing access_token stores an empty
    // string, so the next call requests a token again.
    m_accessToken = object.value(QLatin1String("access_token")).toString();
    if (callback)
        callback(QString(), 0);
}
