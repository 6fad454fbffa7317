/*
 * Signs a request URL in the query. The date is formatted, joined with the host and the request
 * line into the signed text, hashed with HMAC-SHA256 under the secret and Base64-encoded. The
 * signature goes into an authorization text that is Base64-encoded again and percent-encoded into
 * the query next to the host and the date. The shorter signedUrl takes the host and path from the
 * URL and calls the longer one.
 */
#include "util/XfUrlSigner.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QUrl>

QString XfUrlSigner::httpDate(const QDateTime& time) {
    // QDateTime::toString would name the day and month in the user's language.
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) +
           QStringLiteral(" GMT");
}

QByteArray XfUrlSigner::signatureOrigin(const QString& host, const QString& date,
                                        const QString& verb, const QString& path) {
    // A multi-argument arg fills %1 to %4 in one pass, so a percent sign in a value is not
    // substituted again; GET and /v2/x give the last line "GET /v2/x HTTP/1.1".
    return QStringLiteral("host: %1\ndate: %2\n%3 %4 HTTP/1.1")
        .arg(host, date, verb, path)
        .toUtf8();
}

QString XfUrlSigner::authorization(const QString& apiKey, const QByteArray& apiSecret,
                                   const QByteArray& origin) {
    // A SHA-256 digest is 32 bytes, so the signature is 44 Base64 characters.
    const QByteArray signature =
        QMessageAuthenticationCode::hash(origin, apiSecret, QCryptographicHash::Sha256).toBase64();
    const QString text =
        QStringLiteral("api_key=\"%1\", algorithm=\"hmac-sha256\", headers=\"host date "
                       "request-line\", signature=\"%2\"")
            .arg(apiKey, QString::fromLatin1(signature));
    // The whole text is encoded again, once as UTF-8 and then as Base64, so the URL carries one
    // opaque value.
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QString XfUrlSigner::signedUrl(const QString& url, const QString& host, const QString& verb,
                               const QString& path, const QString& apiKey, const QString& apiSecret,
                               const QDateTime& time) {
    const QString date = httpDate(time);
    // The secret's bytes are its local 8-bit encoding.
    const QString auth =
        authorization(apiKey, apiSecret.toLocal8Bit(), signatureOrigin(host, date, verb, path));
    // The host goes in unencoded; the date's spaces, commas and colons, and Base64's "+", "/" and
    // "=", are percent-encoded.
    return url + QStringLiteral("?authorization=") +
           QString::fromLatin1(QUrl::toPercentEncoding(auth)) + QStringLiteral("&host=") + host +
           QStringLiteral("&date=") + QString::fromLatin1(QUrl::toPercentEncoding(date));
}

QString XfUrlSigner::signedUrl(const QString& url, const QString& verb, const QString& apiKey,
                               const QString& apiSecret, const QDateTime& time) {
    const QUrl parsed(url);
    // The path is decoded before it is signed, so it matches the path in the request line.
    return signedUrl(url, parsed.host(QUrl::FullyDecoded), verb, parsed.path(QUrl::FullyDecoded),
                     apiKey, apiSecret, time);
}
