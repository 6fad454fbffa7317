#pragma once

#include <QString>

class QNetworkAccessManager;

namespace HttpRequest {

class IHttpInterceptor;

/// What one send keeps for its reply; a copy, so the reply path never reads the client.
struct ReplyContext {
    IHttpInterceptor* interceptor = nullptr;
    bool ownManager = true;
    QString charset;
    QNetworkAccessManager* manager = nullptr;
    QString url;
    QString dumpText;
};

} // namespace HttpRequest
