/*
 * Turns reply bodies into Response values and writes request dumps for the HTTP layer. A body must
 * parse to a JSON object; parseResponse then picks one of two envelope layouts by whether a "data"
 * key is present, and translateError may swap the message for an interface text. The UI language
 * and bearer token come from function pointers that setSettingReaders stores in atomics, so the
 * readers can be set after startup without this layer depending on the settings code.
 */
#include "orm/http/HttpHelper.h"

#include "HttpLogMask.h"
#include "orm/http/HttpClient.h"
#include "orm/http/IHttpInterceptor.h"

#include "util/JsonHelper.h"

#include "LangHelper.h"
#include "QsLog.h"

#include <QDebug>
#include <QJsonDocument>

#include <atomic>

namespace HttpRequest {

namespace {

// Null until setSettingReaders runs; read then yields an empty string.
std::atomic<HttpHelper::SettingReader> languageReader{nullptr};
std::atomic<HttpHelper::SettingReader> accessTokenReader{nullptr};

QString read(const std::atomic<HttpHelper::SettingReader>& reader) {
    const HttpHelper::SettingReader function = reader.load();
    return function ? function() : QString();
}

// Only a JSON number with no fraction counts: 200.0 gives 200, while 1.5 or the string "200" gives
// 0.
int wholeNumber(const QJsonValue& value) {
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    const int whole = static_cast<int>(number);
    return static_cast<double>(whole) == number ? whole : 0;
}

// A number under a string key, such as an "rc" of 0, gives an empty string rather than "0".
QString stringOnly(const QJsonValue& value) {
    return value.isString() ? value.toString() : QString();
}

} // namespace

HttpHelper* HttpHelper::instance() {
    // A function-local static, built once on first use.
    static HttpHelper helper;
    return &helper;
}

void HttpHelper::parseResponse(const QJsonObject& envelope, QJsonValue& payload,
                               Response& response) {
    response.status = wholeNumber(envelope.value(QLatin1String("status")));
    // The key's presence alone picks the layout, so a "data" that is null still selects msg and
    // rc.
    if (envelope.contains(QLatin1String("data"))) {
        response.msg = stringOnly(envelope.value(QLatin1String("msg")));
        response.code = stringOnly(envelope.value(QLatin1String("rc")));
        payload = envelope.value(QLatin1String("data"));
        response.data = stringOnly(payload);
    } else {
        response.msg = stringOnly(envelope.value(QLatin1String("resp_msg")));
        response.code = stringOnly(envelope.value(QLatin1String("resp_code")));
        payload = envelope.value(QLatin1String("datas"));
        // An object payload is kept in data as indented JSON text; an array payload leaves data
        // empty.
        if (payload.isObject())
            response.data = QString::fromUtf8(QJsonDocument(payload.toObject()).toJson());
        else
            response.data = stringOnly(payload);
    }
}

Response HttpHelper::toResponse(IHttpInterceptor* interceptor, HttpClient* client,
                                const QByteArray& body) {
    Response response;
    const QJsonDocument doc = JsonHelper::Parse(body);
    if (doc.isObject()) {
        QJsonValue payload;
        parseResponse(doc.object(), payload, response);
        translateError(interceptor, response);
    } else {
        QLOG_WARN() << "获取的回应不是Json字符串!";
        dumpRequest(interceptor, client, body);
    }
    return response;
}

Response HttpHelper::failureResponse(IHttpInterceptor* interceptor, HttpClient* client,
                                     const QByteArray& body, int error) {
    // Any other failure with a body still goes through the full parse and translation.
    if (error == -1 && body.isEmpty())
        return Response();
    return toResponse(interceptor, client, body);
}

bool HttpHelper::readEnvelope(IHttpInterceptor* interceptor, HttpClient* client,
                              const QByteArray& body, Response& response, QJsonValue& payload) {
    const QJsonDocument doc = JsonHelper::Parse(body);
    if (!doc.isObject()) {
        QLOG_WARN() << "获取的回应不是Json字符串!";
        dumpRequest(interceptor, client, body);
        return false;
    }
    parseResponse(doc.object(), payload, response);
    translateError(interceptor, response);
    return true;
}

void HttpHelper::setSettingReaders(SettingReader language, SettingReader accessToken) {
    languageReader.store(language);
    accessTokenReader.store(accessToken);
}

void HttpHelper::dumpRequest(IHttpInterceptor* interceptor, HttpClient* client,
                             const QByteArray& body) {
    if (client)
        dump(client, body);
    else
        dump(interceptor ? interceptor->requestDump() : QString(), body);
}

void HttpHelper::translateError(IHttpInterceptor* interceptor, Response& response) {
    // With the language "cn" the server's own message is kept.
    if (read(languageReader) == QLatin1String("cn"))
        return;
    // A code that is not a decimal integer, such as "E1", reads as 0 and is left untranslated;
    // "401" goes to codeText(401) when the interceptor has one, else to a generic error text.
    const int code = response.code.toInt(nullptr, 10);
    if (code == 0)
        return;
    if (interceptor && interceptor->codeText)
        response.msg = interceptor->codeText(code);
    else
        response.msg = LangHelper::getUIString(QStringLiteral("cw"), QStringLiteral("错误"));
}

void HttpHelper::dump(HttpClient* client, const QByteArray& body) {
    QString request;
    if (client) {
        // The QDebug writes the client's dump text into the local string.
        QDebug debug(&request);
        client->dumpText(debug);
    }
    dump(request, body);
}

void HttpHelper::dump(const QString& requestDump, const QByteArray& body) {
    QLOG_WARN() << "Requst Dump: ";
    if (!requestDump.isEmpty()) {
        QLOG_WARN() << qUtf8Printable(requestDump);
    }
    QLOG_WARN() << "[Response]:" << HttpLogMask::maskBody(body);
}

void HttpHelper::addBearerToken(HttpClient& client) {
    // With no token reader set, the header goes out as "bearer " followed by nothing.
    client.header(QStringLiteral("Authorization"),
                  QStringLiteral("bearer %1").arg(read(accessTokenReader)));
}

} // namespace HttpRequest
