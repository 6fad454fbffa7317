#pragma once

#include "orm/data/Response.h"
#include "orm/http/HttpHelper.h"
#include "orm/http/IHttpInterceptor.h"

#include "QsLog.h"

#include <QString>

#include <functional>

namespace HttpRequest {

/// Parses the backend envelope and hands its payload object on as one T; success only for
/// the code "0", every other reply fails with 1.
template <typename T> class DataInterceptor : public IHttpInterceptor {
public:
    using SuccessCallback = std::function<void(const Response&, const T&)>;
    using FailCallback = std::function<void(const Response&, int code)>;
    using CompleteCallback = std::function<void()>;

    DataInterceptor(HttpClient* client, HttpHelper* helper) : IHttpInterceptor(client, helper) {}

    DataInterceptor* success(SuccessCallback callback) {
        successCallback = std::move(callback);
        return this;
    }
    DataInterceptor* fail(FailCallback callback) {
        failCallback = std::move(callback);
        return this;
    }
    DataInterceptor* complete(CompleteCallback callback) {
        completeCallback = std::move(callback);
        return this;
    }

    void onSuccess(const QString& body) override {
        T value;
        const Response response = httpHelper->parseData(this, client, body.toUtf8(), value);
        if (response.code == QLatin1String("0")) {
            if (successCallback)
                successCallback(response, value);
        } else if (failCallback) {
            failCallback(response, 1);
        }
    }

    void onFail(const QString& body, int error) override {
        const Response response = httpHelper->toResponse(this, client, body.toUtf8());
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
