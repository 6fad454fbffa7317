#pragma once

#include <QString>

namespace HttpRequest {
class DefaultHttpInterceptor;
class HttpClient;
class RawHttpInterceptor;
} // namespace HttpRequest

/// Common base of the backend clients: the root URL, whether requests carry the user's bearer
/// token, and the interceptors that receive their replies.
class BaseClient {
public:
    BaseClient() = default;
    BaseClient(const QString& baseUrl, int authorize);
    virtual ~BaseClient() = default;

    /// A new envelope-parsing interceptor set on the client, after the bearer header when needed.
    HttpRequest::DefaultHttpInterceptor* defaultInterceptor(HttpRequest::HttpClient& client);
    /// The same with an interceptor that hands on the raw reply text.
    HttpRequest::RawHttpInterceptor* rawInterceptor(HttpRequest::HttpClient& client);

    QString baseUrl;
    /// 1: requests need the bearer header.
    int authorize = 0;

private:
    void authorizeRequest(HttpRequest::HttpClient& client);
};
