/*
 * Declares an interceptor that gives the reply body to callbacks as plain text, with chainable
 * setters that replace them. The callbacks are public, so they may also be assigned directly, and
 * an empty one is skipped.
 */
#pragma once

#include "orm/http/IHttpInterceptor.h"

namespace HttpRequest {

/// Hands the raw reply text to its callbacks.
class RawHttpInterceptor : public IHttpInterceptor {
public:
    RawHttpInterceptor(HttpClient* client, HttpHelper* parser);

    RawHttpInterceptor* success(std::function<void(const QString&)> callback);
    RawHttpInterceptor* fail(std::function<void(const QString&, int)> callback);
    RawHttpInterceptor* complete(std::function<void()> callback);

    void onSuccess(const QString& body) override;
    void onFail(const QString& text, int code) override;
    void onComplete() override;

    std::function<void(const QString& body)> successCallback;
    std::function<void(const QString& text, int code)> failCallback;
    std::function<void()> completeCallback;
};

} // namespace HttpRequest
