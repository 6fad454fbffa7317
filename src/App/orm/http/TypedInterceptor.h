/*
 * Turns a reply into a parsed value and a response for typed callbacks. The derived class supplies
 * parse, which onSuccess reaches through a cast to Self, and the setters return Self so that
 * chains keep the derived type. A parsed reply whose code is not "0" goes to the fail callback,
 * just as a transport failure does. For a transport failure, though, the response comes from the
 * helper instead.
 */
#pragma once

#include "orm/data/Response.h"
#include "orm/http/HttpHelper.h"
#include "orm/http/IHttpInterceptor.h"

#include "QsLog.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace HttpRequest {

/// The chained callbacks of a reply interceptor that reads the backend envelope into a typed
/// value: success only for the code "0", every other reply fails with 1, transport failures
/// with their network code. `Self` parses the envelope (`Self::parse`).
template <typename Value, typename Self> class TypedInterceptor : public IHttpInterceptor {
public:
    using SuccessCallback = std::function<void(const Response&, const Value&)>;
    using FailCallback = std::function<void(const Response&, int code)>;
    using CompleteCallback = std::function<void()>;

    TypedInterceptor(HttpClient* client, HttpHelper* helper) : IHttpInterceptor(client, helper) {}

    Self* success(SuccessCallback callback) {
        successCallback = std::move(callback);
        return static_cast<Self*>(this);
    }
    Self* fail(FailCallback callback) {
        failCallback = std::move(callback);
        return static_cast<Self*>(this);
    }
    Self* complete(CompleteCallback callback) {
        completeCallback = std::move(callback);
        return static_cast<Self*>(this);
    }

    void onSuccess(const QString& body) override {
        Value value;
        const Response response = static_cast<Self*>(this)->parse(body.toUtf8(), value);
        // Only the exact string "0" succeeds. A code of "00" or an empty code counts as a failure
        // and reaches failCallback with code 1, with no log line when no fail callback is set.
        if (response.code == QLatin1String("0")) {
            if (successCallback)
                successCallback(response, value);
        } else if (failCallback) {
            failCallback(response, 1);
        }
    }

    void onFail(const QString& body, int error) override {
        // The helper builds the failure response from the body and the network error code, and the
        // callback then receives that same error code.
        const Response response = httpHelper->failureResponse(this, client, body.toUtf8(), error);
        if (failCallback)
            failCallback(response, error);
        else {
            QLOG_DEBUG() << "[请求] 失败: " << response.msg;
        }
    }

    void onComplete() override {
        if (completeCallback)
            completeCallback();
    }

    SuccessCallback successCallback;
    FailCallback failCallback;
    CompleteCallback completeCallback;
};

} // namespace HttpRequest
