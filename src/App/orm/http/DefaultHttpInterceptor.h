#pragma once

#include "orm/data/Response.h"
#include "orm/http/IHttpInterceptor.h"

namespace HttpRequest {

/// Parses the backend envelope and reports success only for the code "0".
class DefaultHttpInterceptor : public IHttpInterceptor {
public:
    DefaultHttpInterceptor(HttpClient* client, HttpHelper* parser);

    DefaultHttpInterceptor* success(std::function<void(const Response&)> callback);
    DefaultHttpInterceptor* fail(std::function<void(const Response&, int)> callback);
    DefaultHttpInterceptor* complete(std::function<void()> callback);

    void onSuccess(const QString& body) override;
    void onFail(const QString& body, int error) override;
    void onComplete() override;

    std::function<void(const Response&)> successCallback;
    std::function<void(const Response&, int code)> failCallback;
    std::function<void()> completeCallback;

private:
    /// The request URL for log lines: the copy taken at the send, else the live client's.
    QString knownUrl() const;
    bool knowsRequest() const;
};

} // namespace HttpRequest
