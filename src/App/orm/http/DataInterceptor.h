#pragma once

#include "orm/http/TypedInterceptor.h"

namespace HttpRequest {

/// Parses the backend envelope and hands its payload object on as one T; success only for
/// the code "0", every other reply fails with 1.
template <typename T> class DataInterceptor : public TypedInterceptor<T, DataInterceptor<T>> {
public:
    using TypedInterceptor<T, DataInterceptor<T>>::TypedInterceptor;

    Response parse(const QByteArray& body, T& value) {
        return this->httpHelper->parseData(this, this->client, body, value);
    }
};

} // namespace HttpRequest
