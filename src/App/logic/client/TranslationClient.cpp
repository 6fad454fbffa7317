/*
 * Sends one text to the translation engine configured for the target language and reports back
 * through a Completion callback. The callback receives the text, a status (0 for a result, 1 for
 * an error), the source language and the target language. translate checks the language, the text
 * and the current device's limit, then dispatches by engine type to a per-engine request builder.
 * Each builder sets up an HttpClient with an interceptor and passes the reply body to a static
 * on…Reply parser. When useRelay is true, requests in the two Google forms go through the relay
 * address instead of the engine URL. setInstance can install a replacement client that instance
 * returns in place of the built-in one.
 */
#include "logic/client/TranslationClient.h"

#include "RunEnv.h"
#include "config/language/EngineConfig.h"
#include "config/language/Engines.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "logic/client/MainClientV2.h"
#include "logic/client/ServiceSettings.h"
#include "orm/http/DefaultHttpInterceptor.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpHelper.h"
#include "orm/http/RawHttpInterceptor.h"
#include "util/AppHelper.h"
#include "util/JsonHelper.h"
#include "util/LogStat.h"
#include "util/XfUrlSigner.h"

#include "QsLog.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QUrl>

#include <atomic>

using namespace HttpRequest;

namespace {

// Holds the client installed by setInstance; null means instance returns its built-in client. It
// is atomic so that load and exchange from different threads never see a torn pointer.
std::atomic<TranslationClient*>& installed() {
    static std::atomic<TranslationClient*> client{nullptr};
    return client;
}

const char* const kNotJson = "获取的回应不是Json字符串!";

/// The text as UTF-8 with every byte but the unreserved ones percent-encoded: the HTTP layer
/// would leave a "+" that the services read as a blank.
QByteArray encoded(const QString& text) {
    // toPercentEncoding encodes the UTF-8 bytes and keeps only letters, digits and "-._~", so "a+b
    // c" becomes "a%2Bb%20c".
    return QUrl::toPercentEncoding(text);
}

/// The domestic area goes through the maker's relay.
bool useRelay() {
    return RunEnv::area == 1;
}

const QMap<int, QString>& telecomCodes() {
    // Readable names for the telecom result codes, used only in the debug log. An unknown code
    // looks up as an empty string.
    static const QMap<int, QString> codes = {
        {200, QStringLiteral("调用成功")},       {100, QStringLiteral("调用失败")},
        {101, QStringLiteral("参数异常")},       {102, QStringLiteral("签名不通过")},
        {103, QStringLiteral("安全校验不通过")}, {104, QStringLiteral("服务超时")},
        {105, QStringLiteral("系统异常")},       {106, QStringLiteral("已超并发限额")},
    };
    return codes;
}

} // namespace

TranslationClient::TranslationClient()
    : BaseClient(QString(), 0), clock([] { return QDateTime::currentDateTimeUtc(); }) {}

TranslationClient* TranslationClient::instance() {
    // An installed client wins. Otherwise a function-static default is created on first use and
    // lives until the process ends.
    if (TranslationClient* client = installed().load())
        return client;
    static TranslationClient process;
    return &process;
}

TranslationClient* TranslationClient::setInstance(TranslationClient* client) {
    // Returns the previously installed client so a caller can put it back. Passing nullptr returns
    // to the built-in instance.
    return installed().exchange(client);
}

QString TranslationClient::relayUrl() {
    QString value = ServiceSettings::translateRelayUrl().trimmed();
    if (value.isEmpty())
        return QString();
    // The relay is only known to speak plain HTTP; an https address works as it stands.
    if (!value.contains(QLatin1String("://")))
        value.prepend(QStringLiteral("http://"));
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

void TranslationClient::translate(QString text, QString from, QString to, Completion completion) {
    // The reply handlers call the completion without testing it.
    if (!completion)
        completion = [](const QString&, int, QString, QString) {};
    // The target language picks the engine. This early return, like the ones after it, ends the
    // call without invoking the completion.
    Languages::LanguageSetting* setting = Languages::instance()->findSetting(Engines::TRANS, to);
    if (!setting || !setting->engine) {
        QLOG_ERROR_STAT(QStringLiteral("Translate: No language is found, param - ") + to);
        return;
    }
    if (text.isEmpty())
        return;
    const ContextPin current = RunEnv::pinCurrentDevice();
    // A missing current device means no limit applies.
    if (current && current->translateLimited) {
        QLOG_WARN() << "Translate limited";
        return;
    }
    const EngineConfig* engine = setting->engine;
    switch (engine->type) {
    case Engines::BAIDU_TRANS:
        baiduTranslate(text, from, to, engine, completion);
        break;
    case Engines::GOOGLE_TRANS:
        // An engine whose first URL contains "v2" gets the key-based POST form; any other URL gets
        // the GET form.
        if (engine->getUrl(0).contains(QLatin1String("v2")))
            googleTranslateV2(text, from, to, engine, completion);
        else
            googleTranslate(text, from, to, engine, completion);
        break;
    case Engines::XF_TRANS:
        xfTranslate(text, from, to, engine, completion);
        break;
    case Engines::TELECOM_TRANS:
        telecomTranslate(text, from, to, engine, completion);
        break;
    default:
        QLOG_ERROR() << "Translate: No engine is specifed for param - " + to;
        break;
    }
}

// Lowercase hex MD5 (32 characters) of appId, text, salt and secret concatenated in that order.
// The plain text is signed, not its percent-encoded form sent as "q".
QString TranslationClient::baiduSign(const QString& appId, const QString& text, const QString& salt,
                                     const QString& secret) {
    return QString::fromLatin1(
        QCryptographicHash::hash((appId + text + salt + secret).toUtf8(), QCryptographicHash::Md5)
            .toHex());
}

void TranslationClient::baiduTranslate(const QString& text, const QString& from, const QString& to,
                                       const EngineConfig* engine, const Completion& callback) {
    if (text.isEmpty())
        return;
    HttpClient client(engine->getUrl(0));
    client.proxy(AppHelper::proxyServerFor(0));
    DefaultHttpInterceptor* interceptor = defaultInterceptor(client);
    client.paramEncoded(QStringLiteral("q"), encoded(text));
    client.param(QStringLiteral("from"), from);
    client.param(QStringLiteral("to"), to);
    client.param(QStringLiteral("appid"), engine->appId);
    // The engine's appKey doubles as the fixed salt, and baiduSign receives the same value so that
    // salt and sign agree.
    client.param(QStringLiteral("salt"), engine->appKey);
    client.param(QStringLiteral("sign"),
                 baiduSign(engine->appId, text, engine->appKey, engine->appSecret));
    // The request dump is fetched from the interceptor when the reply arrives, so a reply that
    // fails to parse can be logged alongside its request.
    client.success([interceptor, callback](const QString& body) {
        onBaiduReply(body, interceptor->requestDump(), callback);
    });
    client.get();
}

void TranslationClient::onBaiduReply(const QString& body, const QString& requestDump,
                                     const Completion& callback) {
    qDebug() << "TranslationClient::translate" << body;
    const QJsonDocument document = JsonHelper::Parse(body.toUtf8());
    // A body that is not a JSON object is logged and dumped with its request, and the completion
    // is not called.
    if (!document.isObject()) {
        QLOG_WARN() << kNotJson;
        HttpHelper::instance()->dump(requestDump, body.toUtf8());
        return;
    }
    const QJsonObject object = document.object();
    if (object.contains(QLatin1String("error_code"))) {
        const QString message =
            TNotify::tr("获取翻译出错: %1 %2")
                .arg(object.value(QLatin1String("error_code")).toVariant().toString(),
                     object.value(QLatin1String("error_msg")).toVariant().toString());
        callback(message, 1, QString(), QString());
        QLOG_WARN() << message;
        return;
    }
    const QJsonValue results = object.value(QLatin1String("trans_result"));
    if (!results.isArray()) {
        QLOG_WARN() << "未获取到有效结果!";
        HttpHelper::instance()->dump(requestDump, body.toUtf8());
        return;
    }
    // Joins the dst of each trans_result entry with no separator: [{"dst":"A"},{"dst":"B"}] gives
    // "AB". The reply's own from and to are passed on.
    QString result;
    for (const QJsonValue& item : results.toArray()) {
        if (item.isObject())
            result += item.toObject().value(QLatin1String("dst")).toString();
    }
    callback(result, 0, object.value(QLatin1String("from")).toString(),
             object.value(QLatin1String("to")).toString());
}

void TranslationClient::googleTranslate(const QString& text, const QString& from, const QString& to,
                                        const EngineConfig* engine, const Completion& callback) {
    if (text.isEmpty())
        return;
    // The relay takes from, to and enContent on its own path. The direct engine URL takes
    // client=gtx, sl, tl, dt=t and q.
    const bool relay = useRelay();
    HttpClient client(relay ? relayUrl() + QStringLiteral("/translate/gTranslate")
                            : engine->getUrl(0));
    RawHttpInterceptor* interceptor = rawInterceptor(client);
    if (relay) {
        client.param(QStringLiteral("from"), from);
        client.param(QStringLiteral("to"), to);
        client.paramEncoded(QStringLiteral("enContent"), encoded(text));
    } else {
        client.param(QStringLiteral("client"), QStringLiteral("gtx"));
        client.param(QStringLiteral("sl"), from);
        client.param(QStringLiteral("tl"), to);
        client.param(QStringLiteral("dt"), QStringLiteral("t"));
        client.paramEncoded(QStringLiteral("q"), encoded(text));
    }
    QLOG_DEBUG() << "text: " << text << "tl: " << to << ", 是否中转:" << relay;
    client.get();
    interceptor->success(
        [relay, callback](const QString& body) { onGoogleReply(body, relay, callback); });
}

void TranslationClient::onGoogleReply(const QString& body, bool relay, const Completion& callback) {
    QLOG_DEBUG() << "GoolgeClient::translate" << body;
    const QJsonDocument document = JsonHelper::Parse(body.toUtf8());
    QJsonArray sentences;
    // The relay wraps the engine's array in "datas", while a direct reply is the array itself.
    // Only the array's first element is read; it is a list of sentence arrays, and the first
    // string of each is appended, so [["Hola",...],["mundo",...]] gives "Holamundo".
    if (relay) {
        const QJsonValue datas = document.object().value(QLatin1String("datas"));
        if (!document.isObject() || !datas.isArray())
            return;
        sentences = datas.toArray();
    } else {
        if (!document.isArray())
            return;
        sentences = document.array();
    }
    // A malformed or empty reply returns without calling the completion. A result reports status 0
    // with empty language codes.
    if (sentences.isEmpty())
        return;
    QString result;
    for (const QJsonValue& sentence : sentences.at(0).toArray()) {
        const QJsonArray parts = sentence.toArray();
        if (!parts.isEmpty())
            result += parts.at(0).toString();
    }
    callback(result, 0, QString(), QString());
}

void TranslationClient::googleTranslateV2(const QString& text, const QString& /*from*/,
                                          const QString& to, const EngineConfig* engine,
                                          const Completion& callback) {
    const bool relay = useRelay();
    HttpClient client(relay ? relayUrl() + QStringLiteral("/translate/gTranslateV2")
                            : engine->getUrl(0));
    RawHttpInterceptor* interceptor = rawInterceptor(client);
    // from is not sent, so the service detects the source and returns it as
    // detectedSourceLanguage. The relay receives these pairs as form fields; the direct URL
    // receives them as percent-encoded query parameters.
    const QList<QPair<QString, QString>> items = {
        {QStringLiteral("q"), text},
        {QStringLiteral("format"), QStringLiteral("text")},
        {QStringLiteral("model"), QStringLiteral("base")},
        {QStringLiteral("target"), to},
        {QStringLiteral("key"), engine->appKey}};
    for (const auto& item : items) {
        if (relay)
            client.formParam(item.first, item.second);
        else
            client.paramEncoded(item.first, encoded(item.second));
    }
    client.post();
    interceptor->success(
        [relay, to, callback](const QString& body) { onGoogleV2Reply(body, relay, to, callback); });
}

void TranslationClient::onGoogleV2Reply(const QString& body, bool relay, const QString& to,
                                        const Completion& callback) {
    const QJsonObject object = JsonHelper::Parse(body.toUtf8()).object();
    QJsonValue translations;
    if (relay) {
        // The relay signals success with resp_code "0" (a number or a string, both read through
        // toVariant) and nests the engine reply under datas.data. Any other code leaves
        // translations undefined, which leads to the error branch.
        if (object.value(QLatin1String("resp_code")).toVariant().toString() == QLatin1String("0"))
            translations = object.value(QLatin1String("datas"))
                               .toObject()
                               .value(QLatin1String("data"))
                               .toObject()
                               .value(QLatin1String("translations"));
    } else {
        translations =
            object.value(QLatin1String("data")).toObject().value(QLatin1String("translations"));
    }
    // Only the first translation is used. When there is none, the completion gets status 1 with
    // empty text.
    if (translations.isArray() && !translations.toArray().isEmpty()) {
        const QJsonObject first = translations.toArray().at(0).toObject();
        callback(first.value(QLatin1String("translatedText")).toString(), 0,
                 first.value(QLatin1String("detectedSourceLanguage")).toString(), to);
        return;
    }
    QLOG_ERROR() << "Google 翻译出错 - 结果格式有问题";
    callback(QString(), 1, QString(), QString());
}

// Always posts to the engine's first URL, with no relay.
void TranslationClient::googleTranslateV3(const QString& text, const QString& /*from*/,
                                          const QString& to, const EngineConfig* engine,
                                          const Completion& callback) {
    HttpClient client(engine->getUrl(0));
    RawHttpInterceptor* interceptor = rawInterceptor(client);
    client.formParam(QStringLiteral("target_language_code"), to);
    // The later "contents" replaces the earlier one in the JSON body.
    client.formParam(QStringLiteral("contents"), text);
    client.formParam(QStringLiteral("contents"), QStringLiteral("['%1']").arg(text));
    client.post();
    interceptor->success(
        [to, callback](const QString& body) { onGoogleV3Reply(body, to, callback); });
}

void TranslationClient::onGoogleV3Reply(const QString& body, const QString& to,
                                        const Completion& callback) {
    const QJsonValue translations = JsonHelper::Parse(body.toUtf8())
                                        .object()
                                        .value(QLatin1String("data"))
                                        .toObject()
                                        .value(QLatin1String("translations"));
    if (translations.isArray() && !translations.toArray().isEmpty()) {
        const QJsonObject first = translations.toArray().at(0).toObject();
        callback(first.value(QLatin1String("translatedText")).toString(), 0,
                 first.value(QLatin1String("detectedSourceLanguage")).toString(), to);
        return;
    }
    // A reply without a translations array reports status 1 with a fixed message as the text.
    callback(QStringLiteral("结果格式有问题"), 1, QString(), QString());
}

QString TranslationClient::xfSignedUrl(const QString& url, const QString& apiKey,
                                       const QString& apiSecret, const QString& path) const {
    const int schemeEnd = url.indexOf(QLatin1String("://"));
    const int hostStart = schemeEnd < 0 ? 0 : schemeEnd + 3;
    const int slash = url.indexOf(QLatin1Char('/'), hostStart);
    const QString host = slash < 0 ? url.mid(hostStart) : url.mid(hostStart, slash - hostStart);
    return XfUrlSigner::signedUrl(url, host, QStringLiteral("POST"), path, apiKey, apiSecret,
                                  clock());
}

void TranslationClient::xfTranslate(const QString& text, const QString& from, const QString& to,
                                    const EngineConfig* engine, const Completion& callback) {
    if (text.isEmpty())
        return;
    // The path handed to the signer is always "/v1/its", whatever path the engine URL carries.
    HttpClient client(xfSignedUrl(engine->getUrl(0), engine->appKey, engine->appSecret,
                                  QStringLiteral("/v1/its")));
    defaultInterceptor(client);
    // Built as an object: a quote in a code must not end its string.
    const QJsonObject body{
        {QStringLiteral("header"),
         QJsonObject{{QStringLiteral("app_id"), engine->appId},
                     {QStringLiteral("status"), 3},
                     {QStringLiteral("res_id"), QStringLiteral("its_en_cn_word")}}},
        {QStringLiteral("parameter"),
         QJsonObject{
             {QStringLiteral("its"), QJsonObject{{QStringLiteral("from"), from},
                                                 {QStringLiteral("to"), to},
                                                 {QStringLiteral("result"), QJsonObject()}}}}},
        {QStringLiteral("payload"),
         QJsonObject{{QStringLiteral("input_data"),
                      QJsonObject{{QStringLiteral("encoding"), QStringLiteral("utf8")},
                                  {QStringLiteral("status"), 3},
                                  {QStringLiteral("text"),
                                   QString::fromLatin1(text.toUtf8().toBase64())}}}}}};
    // The text travels as Base64 of its UTF-8 bytes, and the reply's text comes back
    // Base64-encoded as well.
    client.json(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
    client.success([callback](const QString& reply) { onXfReply(reply, callback); });
    // A failed request is only logged; the completion is not called.
    client.fail([](const QString& text, int) { QLOG_WARN() << text; });
    client.post();
}

// Every check below returns silently. The completion is called only for a header with code 0 and a
// payload.result.text that decodes to JSON whose trans_result holds dst.
void TranslationClient::onXfReply(const QString& body, const Completion& callback) {
    QLOG_WARN() << body;
    const QJsonDocument document = JsonHelper::Parse(body.toUtf8());
    const QJsonValue header = document.object().value(QLatin1String("header"));
    if (!document.isObject() || !header.isObject())
        return;
    const QJsonObject headerObject = header.toObject();
    if (!headerObject.contains(QLatin1String("code")))
        return;
    if (headerObject.value(QLatin1String("code")).toInt() != 0) {
        QLOG_WARN() << headerObject.value(QLatin1String("message")).toString();
        return;
    }
    const QJsonValue payload = document.object().value(QLatin1String("payload"));
    if (!payload.isObject())
        return;
    const QJsonValue result = payload.toObject().value(QLatin1String("result"));
    if (!result.isObject() || !result.toObject().contains(QLatin1String("text")))
        return;
    // Decoding result.text yields a JSON document such as {"trans_result":{"dst":"..."}}, whose
    // dst is the translation.
    const QByteArray decoded = QByteArray::fromBase64(
        result.toObject().value(QLatin1String("text")).toString().toLatin1());
    const QJsonValue translation =
        JsonHelper::Parse(decoded).object().value(QLatin1String("trans_result"));
    if (!translation.isObject() || !translation.toObject().contains(QLatin1String("dst")))
        return;
    callback(translation.toObject().value(QLatin1String("dst")).toString(), 0, QString(),
             QString());
}

void TranslationClient::telecomTranslate(const QString& text, const QString& from,
                                         const QString& to, const EngineConfig* engine,
                                         const Completion& callback) {
    // The request goes through MainClientV2's chatTranslate with the engine's key pair. A null
    // interceptor ends the call without any completion.
    const QString appKey = engine->appKey;
    const QString appSecret = engine->appSecret;
    RawHttpInterceptor* interceptor =
        MainClientV2::instance()->chatTranslate(text, from, to, appKey, appSecret);
    telecomCodes();
    if (!interceptor)
        return;
    interceptor->success([callback](const QString& body) { onTelecomReply(body, callback); });
}

void TranslationClient::onTelecomReply(const QString& body, const Completion& callback) {
    const QJsonDocument document = JsonHelper::Parse(body.toUtf8());
    QLOG_DEBUG() << "~~~~~~message~~~~~~~~~~ " << body;
    if (!document.isObject())
        return;
    const QJsonObject object = document.object();
    // code may arrive as a number or a string. Reading it through toVariant().toString().toInt()
    // handles both 200 and "200", and gives 0 for anything else.
    const int code = object.value(QLatin1String("code")).toVariant().toString().toInt();
    const bool success = object.value(QLatin1String("success")).toBool();
    QLOG_DEBUG() << "TELECOM_TRANS code=" << telecomCodes().value(code);
    int status = 0;
    QString content;
    const QJsonValue data = object.value(QLatin1String("data"));
    if (data.isObject()) {
        status = data.toObject().value(QLatin1String("status")).toVariant().toInt();
        content = data.toObject().value(QLatin1String("content")).toVariant().toString();
    }
    // Only a reply with success true and data.status 2 calls the completion, passing the content
    // with status 0. Every other reply, errors included, calls nothing.
    if (success && status == 2) {
        QLOG_DEBUG() << "~~~~~~TELECOM_TRANS~~~return~~~~~~~ " << content;
        callback(content, 0, QString(), QString());
    }
}
