/*
 * Builds and reads JSON for the rest of the program through one shared instance that `Get` hands
 * out. `Parse` first tries the text as plain JSON and, only if that fails, treats it as a JSON
 * text that was escaped into a quoted string. The `GetJson` overloads turn an array or string
 * pairs into compact UTF-8 JSON. The `FillJson` overloads copy an object's Qt properties into a
 * JSON object, one object per element when given a vector.
 */
#include "JsonHelper.h"

#include <QDebug>
#include <QJsonValue>
#include <QMetaProperty>
#include <QObject>

namespace Kestle {

JsonHelper JsonHelper::m_instance;

JsonHelper* JsonHelper::Get() {
    return &m_instance;
}

QJsonDocument JsonHelper::Parse(const QByteArray& text) {
    if (text.isEmpty())
        return QJsonDocument();

    // Plain JSON first: unescaping a text that is already plain would break any string value
    // holding an escaped quote or backslash.
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error == QJsonParseError::NoError)
        return doc;

    // Otherwise the text may be a JSON text that was serialised as a JSON string.
    QString unescaped = QString::fromUtf8(text.constData()); // up to the first NUL
    unescaped.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    unescaped.replace(QLatin1String("\\\""), QLatin1String("\""));
    // Given the escaped text `"{\"a\":1}"` (outer quotes included), the two replacements leave
    // `"{"a":1}"`, and removing the quotes leaves `{"a":1}` for the second parse.
    if (unescaped.startsWith(QLatin1Char('"')) && unescaped.endsWith(QLatin1Char('"')))
        unescaped = unescaped.mid(1, qMax(0, unescaped.size() - 2));

    doc = QJsonDocument::fromJson(unescaped.toUtf8(), &error);
    // Either way the document is returned; on failure it is the null document that fromJson gave.
    if (error.error != QJsonParseError::NoError)
        qWarning() << "JsonHelper::Parse Error:" << error.errorString();
    return doc;
}

QJsonDocument JsonHelper::Parse(const QString& text) {
    return Parse(text.toUtf8());
}

QByteArray JsonHelper::GetJson(const QJsonArray& array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QByteArray JsonHelper::GetJson(QString key, QString value) {
    QJsonObject obj;
    obj.insert(key, value);
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

QByteArray JsonHelper::GetJson(QString key1, QString value1, QString key2, QString value2) {
    QJsonObject obj;
    obj.insert(key1, value1);
    obj.insert(key2, value2);
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

QByteArray JsonHelper::GetJson(QStringList keys, QStringList values) {
    QJsonObject obj;
    // Surplus keys or values are dropped. For keys {a,b,c} and values {1,2} the result is
    // {"a":"1","b":"2"}. A repeated key keeps its last value, since insert replaces.
    const int count = qMin(keys.size(), values.size());
    for (int i = 0; i < count; ++i)
        obj.insert(keys.at(i), values.at(i));
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

void JsonHelper::FillJson(QObject* object, QJsonObject& json) {
    // With a null object, `json` is left as it was.
    if (!object)
        return;
    const QMetaObject* meta = object->metaObject();
    // Starting at propertyOffset skips the properties of base classes, QObject's `objectName`
    // among them.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        json.insert(QString::fromLatin1(property.name()),
                    QJsonValue::fromVariant(property.read(object)));
    }
}

void JsonHelper::FillJson(QSharedPointer<VectorWithDestructor<QObject>> objects,
                          QJsonArray& array) {
    // A null pointer leaves `array` unchanged. A null element in the vector still appends an empty
    // object `{}`, because the single-object overload returns without filling it.
    if (!objects)
        return;
    for (QObject* object : qAsConst(*objects)) {
        QJsonObject json;
        FillJson(object, json);
        array.append(json);
    }
}

} // namespace Kestle
