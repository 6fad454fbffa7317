#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include "KestleGlobal.h"

namespace HttpRequest {

/// Hides the values of secret-looking names (tokens, passwords, keys, signatures,
/// authorization, checksums) in the request and reply texts that the HTTP layer writes to the log.
class KESTLE_EXPORT HttpLogMask {
public:
    static const QString kMasked;

    /// True for names that contain token, password, secret, key, sign, authorization or
    /// checksum.
    static bool isSecretName(const QString& name);
    /// A JSON text with the secret members masked at any depth; other text unchanged.
    static QByteArray maskJson(const QByteArray& text);
    /// "a=1&token=x" with the secret values masked.
    static QString maskQueryText(const QString& query);
    static QList<QPair<QString, QString>> maskPairs(const QList<QPair<QString, QString>>& pairs);
    static QHash<QString, QString> maskHeaders(const QHash<QString, QString>& headers);
    /// A URL with the secret values of its query masked.
    static QString maskUrl(const QString& url);
    /// A network error text with the request URL it quotes masked in every form it may take.
    static QString maskErrorText(const QString& text, const QUrl& url);
    /// A JSON body or a query text, whichever the text is.
    static QByteArray maskBody(const QByteArray& body);
};

} // namespace HttpRequest
