#pragma once

#include "orm/data/Response.h"

#include "QsLog.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QVector>

namespace HttpRequest {

class HttpClient;
class IHttpInterceptor;

/// Turns backend reply bodies into Response envelopes and writes request dumps; stateless,
/// one shared object for the program.
class HttpHelper {
public:
    static HttpHelper* instance();

    /// Reads one of the user's settings when a request or a reply needs it.
    using SettingReader = QString (*)();
    /// The request layer sits below the settings record: the start gives it the readers of
    /// the UI language code and of the user's bearer token. Until then both read as empty.
    static void setSettingReaders(SettingReader language, SettingReader accessToken);

    /// Fills the response and the payload from an envelope of either form.
    void parseResponse(const QJsonObject& envelope, QJsonValue& payload, Response& response);
    /// The envelope of a reply body; a body that is not a JSON object gives the initial
    /// Response and a dump.
    Response toResponse(IHttpInterceptor* interceptor, HttpClient* client, const QByteArray& body);
    /// The envelope a failure operation reports: a request that was never sent (error -1, no
    /// body) has none to parse and gives the initial Response without a warning.
    Response failureResponse(IHttpInterceptor* interceptor, HttpClient* client,
                             const QByteArray& body, int error);
    /// Outside the Chinese UI, a failure code's message becomes the interceptor's text for it.
    void translateError(IHttpInterceptor* interceptor, Response& response);
    /// The request and the reply body at WARN level.
    void dump(HttpClient* client, const QByteArray& body);
    void dump(const QString& requestDump, const QByteArray& body);
    /// The user's bearer header on the client (also with an empty token).
    void addBearerToken(HttpClient& client);

    /// The envelope of a reply whose payload is one object: a T built from that object goes
    /// to `out`; any other payload leaves `out` alone.
    template <typename T>
    Response parseData(IHttpInterceptor* interceptor, HttpClient* client, const QByteArray& body,
                       T& out);
    /// The envelope of a reply whose payload is an array: each object element becomes a T
    /// appended to `out`; other elements are skipped.
    template <typename T>
    Response parseArray(IHttpInterceptor* interceptor, HttpClient* client, const QByteArray& body,
                        QVector<T>& out);

private:
    /// The envelope and payload of a body, the message translated; false (after the warning
    /// and the dump) when the body is no JSON object.
    bool readEnvelope(IHttpInterceptor* interceptor, HttpClient* client, const QByteArray& body,
                      Response& response, QJsonValue& payload);
    /// The dump from the live client, else from the copy the interceptor took at the send.
    void dumpRequest(IHttpInterceptor* interceptor, HttpClient* client, const QByteArray& body);
};

template <typename T>
Response HttpHelper::parseData(IHttpInterceptor* interceptor, HttpClient* client,
                               const QByteArray& body, T& out) {
    Response response;
    QJsonValue payload;
    if (!readEnvelope(interceptor, client, body, response, payload))
        return response;
    if (response.code != QLatin1String("0")) {
        QLOG_WARN() << "rc返回为1";
        dumpRequest(interceptor, client, body);
    }
    if (payload.isObject()) {
        out = T(payload.toObject());
    } else {
        QLOG_WARN() << "获取Data失败!";
    }
    return response;
}

template <typename T>
Response HttpHelper::parseArray(IHttpInterceptor* interceptor, HttpClient* client,
                                const QByteArray& body, QVector<T>& out) {
    Response response;
    QJsonValue payload;
    if (!readEnvelope(interceptor, client, body, response, payload))
        return response;
    if (payload.isArray()) {
        const QJsonArray array = payload.toArray();
        out.reserve(array.size());
        for (const QJsonValue& element : array) {
            if (element.isObject())
                out.append(T(element.toObject()));
        }
    } else {
        QLOG_WARN() << "获取数组失败!";
        dumpRequest(interceptor, client, body);
    }
    return response;
}

} // namespace HttpRequest
