/*
 * Implements the lenient readers behind ProductInfo's static helpers. Most readers first find the
 * key with resolveKey (the exact spelling, then the all-lower-case one) and then convert the value
 * by its JSON type, giving either the default or a fixed value such as false, 0, -1 or "" when the
 * value does not fit. readTextOr looks only at the exact key. Localized readers ask the shared
 * configuration for the UI language on every call, and readUIText passes that result on to the UI
 * string lookup.
 */
#include "device/ProductReaders.h"

#include "LangHelper.h"
#include "config/Configurations.h"
#include "util/CompactJson.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace ProductReaders {
namespace {

// The UI language picks the member of an object of texts by language.
QString readersUiLanguage() {
    return Configurations::get()->appConfig.language;
}

// JSON numbers are doubles; only a whole value inside the int range counts as an int.
bool readersWholeInt(const QJsonValue& value, int* out) {
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // Rejects fractions and out-of-range values, so 2.5 fails and so does 3e10, while 7.0 gives 7.
    if (std::trunc(d) != d || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        return false;
    *out = static_cast<int>(d);
    return true;
}

} // namespace

int wholeIntOrZero(const QJsonValue& value) {
    int n = 0;
    return readersWholeInt(value, &n) ? n : 0;
}

QString uiText(const QString& text) {
    return LangHelper::getUIString(text, text);
}

QString resolveKey(const QJsonObject& json, const QString& key) {
    // The exact spelling wins when both are present, so "Icon" is used even when "icon" also
    // exists.
    if (json.contains(key))
        return key;
    const QString lower = key.toLower();
    if (json.contains(lower))
        return lower;
    return QString();
}

namespace {
// The value under the key as resolveKey finds it; undefined when neither spelling is there.
QJsonValue valueAt(const QJsonObject& json, const QString& key) {
    const QString found = resolveKey(json, key);
    return found.isEmpty() ? QJsonValue(QJsonValue::Undefined) : json.value(found);
}
} // namespace

bool readFlag(const QJsonObject& json, const QString& key, bool defaultValue) {
    const QString found = resolveKey(json, key);
    if (found.isEmpty())
        return defaultValue;
    const QJsonValue value = json.value(found);
    switch (value.type()) {
    // Only an absent key gives the default; a JSON null gives false, and an array or object falls
    // through to the default.
    case QJsonValue::Null:
        return false;
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::String: {
        const QString text = value.toString();
        // "TRUE" and "1" give true; "yes", "0" or "2" give false.
        return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
               text == QLatin1String("1");
    }
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Any whole nonzero number is true (2 gives true), while 0 and 0.5 give false.
        return std::trunc(d) == d && d != 0.0;
    }
    default:
        return defaultValue;
    }
}

int readInt(const QJsonObject& json, const QString& key, int defaultValue) {
    const QString found = resolveKey(json, key);
    if (found.isEmpty())
        return defaultValue;
    const QJsonValue value = json.value(found);
    if (value.isString()) {
        bool ok = false;
        const int n = value.toString().toInt(&ok, 10);
        // A text that does not parse gives 0, not the default: "12" gives 12, while "abc" and
        // "1.5" give 0.
        return ok ? n : 0;
    }
    return wholeIntOrZero(value);
}

int readHexInt(const QJsonObject& json, const QString& key, int defaultValue) {
    const QString found = resolveKey(json, key);
    if (found.isEmpty())
        return defaultValue;
    // A number, bool, array or object converts to an empty text here and so gives -1.
    const QString text = json.value(found).toString();
    if (text.isEmpty())
        return -1;
    bool ok = false;
    const int n = text.toInt(&ok, 16);
    // "ff" gives 255; an unparsable text such as "zz" gives 0.
    return ok ? n : 0;
}

QString readLocalizedText(const QJsonObject& json, const QString& key,
                          const QString& defaultValue) {
    // A missing key is no object either: the default.
    const QJsonValue value = valueAt(json, key);
    if (value.isString())
        return value.toString();
    if (!value.isObject())
        return defaultValue;
    const QJsonObject texts = value.toObject();
    const QString language = readersUiLanguage();
    if (!language.isEmpty() && texts.contains(language))
        return texts.value(language).toString();
    // If "en" is also missing or is not a text, the result is "" rather than the default.
    return texts.value(QLatin1String("en")).toString();
}

QString readText(const QJsonObject& json, const QString& key, const QString& defaultValue) {
    // A missing key is no array either: the default.
    const QJsonValue value = valueAt(json, key);
    if (value.isString())
        return value.toString();
    if (!value.isArray())
        return defaultValue;
    QString text;
    // Numbers and bools in the array are skipped: ["a", 1, "b"] gives "a,b". An empty array gives
    // "", not the default.
    for (const QJsonValue& element : value.toArray()) {
        if (element.isObject())
            text += jsontext::compact(element.toObject()) + QLatin1Char('*');
        else if (element.isString())
            text += element.toString() + QLatin1Char(',');
    }
    if (text.endsWith(QLatin1Char(',')) || text.endsWith(QLatin1Char('*')))
        text.chop(1);
    return text;
}

QString readJsonText(const QJsonObject& json, const QString& key, const QString& defaultValue) {
    const QString found = resolveKey(json, key);
    if (found.isEmpty())
        return defaultValue;
    const QJsonValue value = json.value(found);
    // A key that is present but holds no array gives the default.
    return value.isArray() ? jsontext::compact(value.toArray()) : defaultValue;
}

QString readTextOr(const QJsonObject& json, const QString& key, const QString& defaultValue) {
    // Without resolveKey the lower-case spelling is never tried; a missing key or a value that is
    // not a text gives the default.
    const QString text = json.value(key).toString();
    return text.isEmpty() ? defaultValue : text;
}

QString readUIText(const QJsonObject& json, const QString& key, const QString& defaultValue) {
    // The default also goes through the UI lookup when readLocalizedText falls back to it.
    return uiText(readLocalizedText(json, key, defaultValue));
}

} // namespace ProductReaders
