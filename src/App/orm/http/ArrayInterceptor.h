#pragma once

#include "orm/data/Response.h"
#include "orm/http/HttpHelper.h"
#include "orm/http/IHttpInterceptor.h"

#include "QsLog.h"

#include <QString>
#include <QVector>

#include <functional>

namespace HttpRequest {

/// Parses the backend envelope and hands the object elements of its payload array on as a
/// vector of T; success only for the code "0", every other reply fails with 1.
template <typename T> class ArrayInterceptor : public IHttpInterceptor {
public:
    using SuccessCallback = std::function<void(const Response&, const QVector<T>&)>;
    using FailCallback = std::function<void(const Response&, int code)>;
    using CompleteCallback = std::function<void()>;

    ArrayInterceptor(HttpClient* client, HttpHelper* helper) : IHttpInterceptor(client, helper) {}

    ArrayInterceptor* success(SuccessCallback callback) {
        successCallback = std::move(callback);
        return this;
    }
    ArrayInterceptor* fail(FailCallback callback) {
        failCallback = std::move(callback);
        return this;
    }
    ArrayInterceptor* complete(CompleteCallback callback) {
        completeCallback = std::move(callback);
        return this;
    }

    void onSuccess(const QString& body) override {
        QVector<T> value;
        const Response response = httpHelper->parseArray(this, client, body.toUtf8(), value);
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
