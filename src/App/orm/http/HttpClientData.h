#pragma once

#include <QHash>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QUrlQuery>

class QNetworkAccessManager;

namespace HttpRequest {

class IHttpInterceptor;

/// What one HttpClient has been told about its request.
struct HttpClientData {
    QString url;
    QUrlQuery urlQuery;
    QUrlQuery formQuery;
    QString charset = QStringLiteral("UTF-8");
    QHash<QString, QString> headers;
    QNetworkAccessManager* sharedManager = nullptr;
    // Guarded: the reply deletes itself after handling, and abort() may come later.
    QPointer<QNetworkReply> downloadReply;
    bool useJson = true;
    QString jsonText;
    bool ownManager = true;
    QString proxy;
    IHttpInterceptor* interceptor = nullptr;
};

} // namespace HttpRequest
