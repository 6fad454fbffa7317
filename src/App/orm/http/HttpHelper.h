#pragma once

#include "orm/data/Response.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

namespace HttpRequest {

class HttpClient;
class IHttpInterceptor;

/// Turns backend reply bodies into Response envelopes and writes request dumps; stateless,
/// one shared object for the program.
class HttpHelper {
public:
    static HttpHelper* instance();

    /// Fills the response and the payload from an envelope of either form.
    void parseResponse(const QJsonObject& envelope, QJsonValue& payload, Response& response);
    /// The envelope of a reply body; a body that is not a JSON object gives the initial
    /// Response and a dump.
    Response toResponse(IHttpInterceptor* interceptor, HttpClient* client, const QByteArray& body);
    /// Outside the Chinese UI, a failure code's message becomes the interceptor's text for it.
    void translateError(IHttpInterceptor* interceptor, Response& response);
    /// The request and the reply body at WARN level.
    void dump(HttpClient* client, const QByteArray& body);
    void dump(const QString& requestDump, const QByteArray& body);
    /// The user's bearer header on the client (also with an empty token).
    void addBearerToken(HttpClient& client);
};

} // namespace HttpRequest
