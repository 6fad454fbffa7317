#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <QStringList>

/// The program's JSON parser, which logs what it cannot read, and three compact JSON writers.
/// Stateless: safe from any thread.
class JsonHelper {
public:
    /// A null document for empty or malformed data; malformed data is logged as an error.
    /// With urlEncoded the data is percent-decoded first.
    static QJsonDocument Parse(const QByteArray& data, bool urlEncoded = false);
    static QJsonDocument Parse(const QString& text, bool urlEncoded = false);

    static QByteArray GetJson(const QString& key, const QString& value);
    /// key1 goes in first: with equal keys the second value wins.
    static QByteArray GetJson(const QString& key1, const QString& value1, const QString& key2,
                              const QString& value2);
    /// keys[i] to values[i] for every i below both lengths.
    static QByteArray GetJson(const QStringList& keys, const QStringList& values);
};
