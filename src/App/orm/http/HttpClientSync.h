#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrlQuery>
#include <QVariant>

class QNetworkAccessManager;
class QNetworkReply;

namespace HttpRequest {

/// Sends one request and waits for its reply in a local event loop; the reply comes back as
/// raw bytes. Other events run during the wait, so callers must allow re-entrant calls.
class HttpClientSync : public QObject {
    Q_OBJECT
public:
    explicit HttpClientSync(const QString& baseUrl);

    void param(const QString& name, const QVariant& value);
    void formParam(const QString& name, const QVariant& value);
    /// Sent as the raw "Authorization" header by Get, Post and PostEmpty when not empty.
    void setAuthorization(const QString& value);

    /// The reply bytes, also those of an error reply.
    QByteArray Get(const QString& path, bool allowUserInput);
    /// The reply bytes; empty on any error.
    QByteArray Post(const QString& path, bool allowUserInput);
    bool PostEmpty(const QString& path);
    /// True when the GET succeeded; the body is not kept.
    bool DownloadFile(const QString& path, const QByteArray& query);
    /// Posts one file as a multipart form; empty for an unknown suffix, an unreadable file or
    /// an error.
    QByteArray UploadFile(const QString& path, const QString& localFile, const QByteArray& query);

    /// The part content type for a file suffix (case ignored); empty when unknown.
    static QString contentTypeForSuffix(const QString& suffix);

private:
    /// Runs a local loop until the manager reports the reply finished.
    static void wait(QNetworkAccessManager& manager, bool allowUserInput);
    QString pairsText() const;

    QString baseUrl;
    QString authorization;
    QUrlQuery urlQuery;
    QUrlQuery formQuery;
};

} // namespace HttpRequest
