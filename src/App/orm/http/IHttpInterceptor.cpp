/*
 * Stores the client and helper pointers the reply handling uses, and keeps its own copy of the
 * request's URL and dump text.
 */
#include "orm/http/IHttpInterceptor.h"

namespace HttpRequest {

IHttpInterceptor::IHttpInterceptor(HttpClient* client, HttpHelper* httpHelper)
    : client(client), httpHelper(httpHelper) {}

IHttpInterceptor::~IHttpInterceptor() = default;

void IHttpInterceptor::setRequest(const QString& url, const QString& dumpText) {
    m_requestUrl = url;
    m_requestDump = dumpText;
}

} // namespace HttpRequest
