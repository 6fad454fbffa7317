/*
 * Masks the values of secret-named fields in what the HTTP layer logs: JSON bodies, query and form
 * text, URLs, header and pair lists, and error messages that quote a URL. Every masker asks
 * isSecretName, a case-insensitive substring test, about each name. JSON is walked recursively
 * with a flag that marks everything under a secret name as secret, so nested leaves are masked
 * while the structure stays. Text that fails to parse, or in which nothing was masked, is returned
 * as it came.
 */
#include "HttpLogMask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace HttpRequest {

const QString HttpLogMask::kMasked = QStringLiteral("***");

namespace {

QJsonValue maskValue(const QJsonValue& value, bool& changed, bool secret);

QJsonObject maskObject(const QJsonObject& object, bool& changed, bool secret) {
    // An OAuth token object carries its token as "value" beside secret-named members
    // ({"value": …, "refreshToken": {"value": …}}); under a secret name every leaf is secret.
    bool tokenObject = false;
    for (auto it = object.begin(); it != object.end() && !tokenObject; ++it)
        tokenObject = HttpLogMask::isSecretName(it.key());
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const bool container = it.value().isObject() || it.value().isArray();
        const bool secretName = HttpLogMask::isSecretName(it.key());
        const bool secretLeaf =
            secret || secretName || (tokenObject && it.key() == QLatin1String("value"));
        // A secret container is not replaced whole: it is walked with the flag set, so its leaves
        // of any type, numbers and null included, become "***".
        if (secretLeaf && !container) {
            out.insert(it.key(), HttpLogMask::kMasked);
            changed = true;
        } else {
            out.insert(it.key(), maskValue(it.value(), changed, secret || secretName));
        }
    }
    return out;
}

QJsonValue maskValue(const QJsonValue& value, bool& changed, bool secret) {
    if (value.isObject())
        return maskObject(value.toObject(), changed, secret);
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& item : value.toArray()) {
            // Under a secret name, array leaves are masked, and nested arrays or objects are
            // walked with the flag kept.
            const bool leaf = !item.isObject() && !item.isArray();
            if (secret && leaf) {
                out.append(HttpLogMask::kMasked);
                changed = true;
            } else {
                out.append(maskValue(item, changed, secret));
            }
        }
        return out;
    }
    return value;
}

} // namespace

bool HttpLogMask::isSecretName(const QString& name) {
    // A checksum over a key signs a request as a signature does.
    static const char* const kWords[] = {"token", "password",      "secret",  "key",
                                         "sign",  "authorization", "checksum"};
    // Substring test: "X-Api-Key" and "accessToken" match, and so do "monkey" and "designId".
    const QString lower = name.toLower();
    for (const char* word : kWords)
        if (lower.contains(QLatin1String(word)))
            return true;
    return false;
}

QByteArray HttpLogMask::maskJson(const QByteArray& text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return text;
    // Untouched text stays as sent; only a masked document is written anew.
    bool changed = false;
    QJsonDocument masked;
    if (doc.isObject())
        masked = QJsonDocument(maskObject(doc.object(), changed, false));
    else if (doc.isArray())
        masked = QJsonDocument(maskValue(doc.array(), changed, false).toArray());
    // A masked document is written compactly, with object members in QJsonObject's sorted key
    // order rather than in the order sent.
    return changed ? masked.toJson(QJsonDocument::Compact) : text;
}

QString HttpLogMask::maskQueryText(const QString& query) {
    QStringList parts = query.split(QLatin1Char('&'));
    for (QString& part : parts) {
        const int eq = part.indexOf(QLatin1Char('='));
        // Only the text before the first '=' is the name, and a part with no name or no '=' stays
        // as it is: "a=1&token=x&key" becomes "a=1&token=***&key".
        if (eq > 0 && isSecretName(part.left(eq)))
            part = part.left(eq + 1) + kMasked;
    }
    return parts.join(QLatin1Char('&'));
}

QString HttpLogMask::maskUrl(const QString& url) {
    const int mark = url.indexOf(QLatin1Char('?'));
    if (mark < 0)
        return url;
    // Everything after the first '?' is treated as the query, so a fragment that follows a secret
    // value is masked along with it.
    return url.left(mark + 1) + maskQueryText(url.mid(mark + 1));
}

QList<QPair<QString, QString>> HttpLogMask::maskPairs(const QList<QPair<QString, QString>>& pairs) {
    QList<QPair<QString, QString>> out = pairs;
    for (auto& pair : out)
        if (isSecretName(pair.first))
            pair.second = kMasked;
    return out;
}

QHash<QString, QString> HttpLogMask::maskHeaders(const QHash<QString, QString>& headers) {
    QHash<QString, QString> out = headers;
    for (auto it = out.begin(); it != out.end(); ++it)
        if (isSecretName(it.key()))
            it.value() = kMasked;
    return out;
}

QByteArray HttpLogMask::maskBody(const QByteArray& body) {
    const QByteArray trimmed = body.trimmed();
    // Whitespace is trimmed only to detect JSON; a body that starts with '{' or '[' but does not
    // parse is returned unchanged rather than tried as form text.
    if (trimmed.startsWith('{') || trimmed.startsWith('['))
        return maskJson(body);
    if (body.contains('='))
        return maskQueryText(QString::fromUtf8(body)).toUtf8();
    return body;
}

QString HttpLogMask::maskErrorText(const QString& text, const QUrl& url) {
    QString masked = text;
    // The decoded form is built by hand: QUrl refuses FullyDecoded for a whole URL with a
    // warning of its own on standard error.
    const QString encoded = url.toString(QUrl::FullyEncoded);
    const QString forms[] = {url.toString(), encoded, QUrl::fromPercentEncoding(encoded.toUtf8())};
    for (const QString& form : forms) {
        // Empty forms are skipped, since replacing an empty string would insert the masked text at
        // every position.
        if (!form.isEmpty())
            masked.replace(form, maskUrl(form));
    }
    return masked;
}

} // namespace HttpRequest
