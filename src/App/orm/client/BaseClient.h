#pragma once

#include <QString>

class UserVO;

namespace HttpRequest {
template <typename T> class DataInterceptor;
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
    /// A new user-record interceptor set on the client. Never adds the bearer header: the
    /// requests that use it run before or outside a login.
    HttpRequest::DataInterceptor<UserVO>* dataInterceptor(HttpRequest::HttpClient& client);

    QString baseUrl;
    /// 1: requests need the bearer header.
    int authorize = 0;

private:
    void authorizeRequest(HttpRequest::HttpClient& client);
};
