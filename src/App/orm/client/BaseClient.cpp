/*
 * Builds the reply interceptors for backend requests: each helper creates one with the shared
 * HttpHelper, installs it on the given client and returns it to the caller. The bearer header is
 * added first, and only when authorize equals 1.
 */
#include "orm/client/BaseClient.h"

#include "logic/client/UserVO.h"
#include "orm/http/DataInterceptor.h"
#include "orm/http/DefaultHttpInterceptor.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpHelper.h"
#include "orm/http/RawHttpInterceptor.h"

using namespace HttpRequest;

BaseClient::BaseClient(const QString& baseUrl, int authorize)
    : baseUrl(baseUrl), authorize(authorize) {}

void BaseClient::authorizeRequest(HttpClient& client) {
    // Any value other than 1, including the default 0, sends no token.
    if (authorize == 1)
        HttpHelper::instance()->addBearerToken(client);
}

DefaultHttpInterceptor* BaseClient::defaultInterceptor(HttpClient& client) {
    authorizeRequest(client);
    auto* interceptor = new DefaultHttpInterceptor(&client, HttpHelper::instance());
    client.setInterceptor(interceptor);
    return interceptor;
}

RawHttpInterceptor* BaseClient::rawInterceptor(HttpClient& client) {
    authorizeRequest(client);
    auto* interceptor = new RawHttpInterceptor(&client, HttpHelper::instance());
    client.setInterceptor(interceptor);
    return interceptor;
}

DataInterceptor<UserVO>* BaseClient::dataInterceptor(HttpClient& client) {
    auto* interceptor = new DataInterceptor<UserVO>(&client, HttpHelper::instance());
    client.setInterceptor(interceptor);
    return interceptor;
}
