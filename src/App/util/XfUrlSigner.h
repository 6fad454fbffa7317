#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

/// The HMAC-SHA256 request authorization of iFlytek's services, carried in the query of a URL.
class XfUrlSigner {
public:
    /// "%a, %d %b %Y %H:%M:%S GMT" of the time in UTC, with English names whatever the locale.
    static QString httpDate(const QDateTime& time);
    /// The three signed lines, joined by single line feeds without a trailing one.
    static QByteArray signatureOrigin(const QString& host, const QString& date, const QString& verb,
                                      const QString& path);
    /// Base64 of the whole authorization text over the HMAC-SHA256 of the origin.
    static QString authorization(const QString& apiKey, const QByteArray& apiSecret,
                                 const QByteArray& origin);
    /// `url` + "?authorization=…&host=…&date=…"; the values percent-encoded, so a Base64 "+"
    /// cannot come back as a blank.
    static QString signedUrl(const QString& url, const QString& host, const QString& verb,
                             const QString& path, const QString& apiKey, const QString& apiSecret,
                             const QDateTime& time);
    /// The same with the host and the decoded path of `url`.
    static QString signedUrl(const QString& url, const QString& verb, const QString& apiKey,
                             const QString& apiSecret, const QDateTime& time);
};
