#pragma once

#include <QString>

#include <functional>

namespace HttpRequest {

class HttpClient;
class HttpHelper;

/// Receives the reply of one send: a success or a failure operation, then the completion.
/// From the send on it belongs to the reply handling, which destroys it after the completion.
class IHttpInterceptor {
public:
    IHttpInterceptor(HttpClient* client, HttpHelper* httpHelper);
    virtual ~IHttpInterceptor();

    virtual void onSuccess(const QString& body) = 0;
    virtual void onFail(const QString& body, int error) = 0;
    virtual void onComplete() = 0;

    /// The URL and dump text of the request, copied at the send so that they outlive the client.
    const QString& requestUrl() const { return m_requestUrl; }
    const QString& requestDump() const { return m_requestDump; }
    void setRequest(const QString& url, const QString& dumpText);

    // Only valid while the client lives; the send clears it, since the client usually does not
    // outlive the send.
    HttpClient* client;
    std::function<void(const QString& body)> replySuccess;
    std::function<void(const QString& body, int error)> replyFail;
    std::function<void()> replyComplete;
    std::function<QString(int code)> codeText;
    HttpHelper* httpHelper;

private:
    QString m_requestUrl;
    QString m_requestDump;
};

} // namespace HttpRequest
