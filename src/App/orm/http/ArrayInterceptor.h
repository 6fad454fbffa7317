#pragma once

#include "orm/http/TypedInterceptor.h"

#include <QVector>

namespace HttpRequest {

/// Parses the backend envelope and hands the object elements of its payload array on as a
/// vector of T; success only for the code "0", every other reply fails with 1.
template <typename T>
class ArrayInterceptor : public TypedInterceptor<QVector<T>, ArrayInterceptor<T>> {
public:
    using TypedInterceptor<QVector<T>, ArrayInterceptor<T>>::TypedInterceptor;

    Response parse(const QByteArray& body, QVector<T>& value) {
        return this->httpHelper->parseArray(this, this->client, body, value);
    }
};

} // namespace HttpRequest
