/*
 * Passes the reply text unparsed to replaceable callbacks. Each setter swaps one callback and
 * returns the interceptor so that calls can be chained. Each reply operation calls its callback
 * only when one is set.
 */
#include "orm/http/RawHttpInterceptor.h"

#include "HttpLogMask.h"

#include "QsLog.h"

namespace HttpRequest {

RawHttpInterceptor::RawHttpInterceptor(HttpClient* client, HttpHelper* parser)
    : IHttpInterceptor(client, parser) {
    // Defaults: success does nothing and failure logs the masked body with its code. Completion
    // has no callback until complete() sets one.
    successCallback = [](const QString&) {};
    failCallback = [](const QString& text, int code) {
        QLOG_DEBUG() << " fail:" << HttpLogMask::maskBody(text.toUtf8()) << ", code -" << code;
    };
}

RawHttpInterceptor* RawHttpInterceptor::success(std::function<void(const QString&)> callback) {
    successCallback = std::move(callback);
    return this;
}

RawHttpInterceptor* RawHttpInterceptor::fail(std::function<void(const QString&, int)> callback) {
    failCallback = std::move(callback);
    return this;
}

RawHttpInterceptor* RawHttpInterceptor::complete(std::function<void()> callback) {
    completeCallback = std::move(callback);
    return this;
}

void RawHttpInterceptor::onSuccess(const QString& body) {
    if (successCallback)
        successCallback(body);
}

void RawHttpInterceptor::onFail(const QString& text, int code) {
    if (failCallback)
        failCallback(text, code);
}

void RawHttpInterceptor::onComplete() {
    if (completeCallback)
        completeCallback();
}

} // namespace HttpRequest
