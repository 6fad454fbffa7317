#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

/// The lenient readers of product configuration values that the flat and the cloud layout of
/// "device.json" share: a missing key or a value of the wrong JSON type gives the default (see
/// each), never an error.
namespace ProductReaders {

/// `key` when present, else its all-lower-case form when present, else "".
QString resolveKey(const QJsonObject& json, const QString& key);
bool readFlag(const QJsonObject& json, const QString& key, bool defaultValue);
int readInt(const QJsonObject& json, const QString& key, int defaultValue);
/// A hexadecimal text; -1 for a value that is no text or an empty one.
int readHexInt(const QJsonObject& json, const QString& key, int defaultValue);
/// A text, or from an object of texts by language the UI language's member, else "en".
QString readLocalizedText(const QJsonObject& json, const QString& key, const QString& defaultValue);
/// A text; an array is joined (objects as JSON followed by "*", texts followed by ",").
QString readText(const QJsonObject& json, const QString& key, const QString& defaultValue);
/// An array as compact JSON text.
QString readJsonText(const QJsonObject& json, const QString& key, const QString& defaultValue);
/// The text under exactly `key` unless it is empty.
QString readTextOr(const QJsonObject& json, const QString& key, const QString& defaultValue);
/// `readLocalizedText`, then its UI text with itself as the default.
QString readUIText(const QJsonObject& json, const QString& key, const QString& defaultValue);

/// A JSON number that is whole and inside the int range; 0 for anything else.
int wholeIntOrZero(const QJsonValue& value);
/// The UI text of `text`, with itself as the default.
QString uiText(const QString& text);

} // namespace ProductReaders
