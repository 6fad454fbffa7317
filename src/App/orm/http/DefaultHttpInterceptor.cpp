/*
 * Turns a raw reply body into a Response through the HttpHelper and routes it to three replaceable
 * callbacks: success for the code "0", fail for any other code or a transport error, and complete
 * afterwards. The constructor installs defaults that only log. The success, fail and complete
 * setters overwrite those defaults and return this for chaining. HttpClient reaches these on*
 * methods only where the interceptor has no raw reply callback of its own.
 */
#include "orm/http/DefaultHttpInterceptor.h"

#include "HttpLogMask.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpHelper.h"

#include "QsLog.h"

namespace HttpRequest {

DefaultHttpInterceptor::DefaultHttpInterceptor(HttpClient* client, HttpHelper* parser)
    : IHttpInterceptor(client, parser) {
    // Once the client has detached this interceptor, the URL for the log comes from the copy taken
    // at the send.
    successCallback = [this](const Response& response) {
        if (knowsRequest()) {
            QLOG_DEBUG() << HttpLogMask::maskUrl(knownUrl()) << ":" << response.msg;
        }
    };
    failCallback = [this](const Response&, int) {
        if (knowsRequest()) {
            QLOG_ERROR() << "Http Request Error: ";
        }
    };
}

bool DefaultHttpInterceptor::knowsRequest() const {
    return client != nullptr || !requestUrl().isEmpty();
}

QString DefaultHttpInterceptor::knownUrl() const {
    if (!requestUrl().isEmpty())
        return requestUrl();
    return client ? client->url() : QString();
}

DefaultHttpInterceptor*
DefaultHttpInterceptor::success(std::function<void(const Response&)> callback) {
    successCallback = std::move(callback);
    return this;
}

DefaultHttpInterceptor*
DefaultHttpInterceptor::fail(std::function<void(const Response&, int)> callback) {
    failCallback = std::move(callback);
    return this;
}

DefaultHttpInterceptor* DefaultHttpInterceptor::complete(std::function<void()> callback) {
    completeCallback = std::move(callback);
    return this;
}

void DefaultHttpInterceptor::onSuccess(const QString& body) {
    const Response response = httpHelper->toResponse(this, client, body.toUtf8());
    if (response.code == QLatin1String("0")) {
        if (successCallback)
            successCallback(response);
        return;
    }
    if (failCallback) {
        // A code other than "0" that reads as zero, such as "00", "abc" or an empty one, reaches
        // the callback as 10000, so no failure carries 0.
        const int code = response.code.toInt(nullptr, 10);
        failCallback(response, code == 0 ? 10000 : code);
    }
}

void DefaultHttpInterceptor::onFail(const QString& body, int error) {
    // A transport failure passes the error number on unchanged, and -1 for a request that was
    // never sent.
    const Response response = httpHelper->failureResponse(this, client, body.toUtf8(), error);
    if (failCallback)
        failCallback(response, error);
    else {
        QLOG_DEBUG() << "[请求] 失败: " << response.msg;
    }
}

void DefaultHttpInterceptor::onComplete() {
    if (completeCallback)
        completeCallback();
}

} // namespace HttpRequest
