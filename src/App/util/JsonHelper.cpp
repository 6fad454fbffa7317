/*
 * Wraps Qt's JSON parsing with error logging and builds small compact JSON objects of string
 * values. Both Parse overloads end in the byte-array one. Each GetJson writer fills a QJsonObject
 * and serialises it without whitespace, for example {"a":"1"}.
 */
#include "JsonHelper.h"

#include "QsLog.h"
#include "util/LogStat.h"

#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>

QJsonDocument JsonHelper::Parse(const QByteArray& data, bool urlEncoded) {
    // Empty input yields a null document with no log line, unlike malformed input.
    if (data.isEmpty())
        return QJsonDocument();

    // The locale codec is UTF-8 from start-up on, so the bytes are parsed as they came.
    const QByteArray bytes = urlEncoded ? QUrl::fromPercentEncoding(data).toUtf8()
                                        : QString::fromUtf8(data).toLocal8Bit();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // The message reads 'JsonHelper::Parse() -  has error:' followed by Qt's error text. It goes
    // through QLOG_ERROR_STAT, so it becomes both an ERROR line and a statistics error event.
    if (document.isNull() || error.error != QJsonParseError::NoError) {
        const QString message = QStringLiteral("JsonHelper::Parse") + QStringLiteral("() - ") +
                                QStringLiteral(" has error:") + error.errorString();
        QLOG_ERROR_STAT(message);
        return QJsonDocument();
    }
    return document;
}

QJsonDocument JsonHelper::Parse(const QString& text, bool urlEncoded) {
    // The text is converted to UTF-8 and then takes the same path, percent-decoding included.
    return Parse(text.toUtf8(), urlEncoded);
}

QByteArray JsonHelper::GetJson(const QString& key, const QString& value) {
    QJsonObject object;
    object.insert(key, value);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray JsonHelper::GetJson(const QString& key1, const QString& value1, const QString& key2,
                               const QString& value2) {
    QJsonObject object;
    object.insert(key1, value1);
    object.insert(key2, value2);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray JsonHelper::GetJson(const QStringList& keys, const QStringList& values) {
    QJsonObject object;
    // Keys or values past the end of the shorter list are ignored: keys a, b, c with values 1, 2
    // give {"a":"1","b":"2"}. A repeated key keeps its last value.
    const int count = qMin(keys.size(), values.size());
    for (int i = 0; i < count; ++i)
        object.insert(keys.at(i), values.at(i));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
