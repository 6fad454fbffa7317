/*
 * Implements the reflected data object: every by-name read or write goes through the descriptor
 * that the subclass's reflection() returns, and the JSON form and value map walk all descriptors.
 * A non-empty JSON load sets Loaded, a by-name change sets Modified, and a state above 4 freezes
 * the by-name setters. Null fields are left out of the JSON form and the map, except plain text.
 */
#include "DataCore.h"

#include "QsLog.h"
#include "orm/Meta_Field.h"
#include "orm/Reflection.h"
#include "util/JsonHelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace {
// States 0 to 4 still accept by-name changes; Destroyed (5) and any larger value given to setState
// do not.
constexpr int kLastActiveState = 4;
}

DataCore::~DataCore() {
    m_state = Destroyed;
}

void DataCore::fromJson(const QJsonObject& object) {
    if (object.isEmpty())
        return;
    const QMap<QString, Meta_Field*> fields = reflection()->fields();
    for (Meta_Field* field : fields) {
        // The key must match the declared name exactly, unlike the by-name setters; an absent key
        // keeps the member's current value.
        const auto it = object.constFind(field->name());
        if (it == object.constEnd())
            continue;
        if (field->urlEncoded()) {
            const QByteArray encoded = it.value().toString().toLocal8Bit();
            // The decoded text goes through setFromString, so an encoded numeric field is parsed
            // from text and an empty one stores its null marker.
            field->setFromString(this, QString::fromUtf8(QByteArray::fromPercentEncoding(encoded)));
        } else {
            field->setFromJson(this, it.value());
        }
    }
    m_state = Loaded;
}

bool DataCore::storeText(const QString& name, const QString& text) {
    if (m_state > kLastActiveState)
        return false;
    Meta_Field* field = reflection()->field(name);
    if (!field)
        return false;
    // An unchanged value stores nothing and keeps the state, so repeating a set does not mark the
    // object Modified.
    if (field->get(this) == QVariant(text))
        return false;
    field->setFromString(this, text);
    m_state = Modified;
    return true;
}

bool DataCore::storeVariant(const QString& name, const QVariant& value) {
    if (m_state > kLastActiveState)
        return false;
    Meta_Field* field = reflection()->field(name);
    if (!field)
        return false;
    if (field->get(this) == value)
        return false;
    field->set(this, value);
    m_state = Modified;
    return true;
}

void DataCore::setValue(const QString& name, const QString& text) {
    storeText(name, text);
}

void DataCore::setValue(const QString& name, const QVariant& value) {
    storeVariant(name, value);
}

bool DataCore::equals(const DataCore* other) const {
    // Only the "name" field is compared: objects of the same entityType that both lack it, or both
    // have it null or empty, count as equal.
    if (!other || entityType() != other->entityType())
        return false;
    const QString nameField = QStringLiteral("name");
    QVariant mine;
    QVariant theirs;
    const bool haveMine = getValue(nameField, mine);
    const bool haveTheirs = other->getValue(nameField, theirs);
    if (haveMine)
        return haveTheirs && mine == theirs;
    return !haveTheirs;
}

QString DataCore::entityType() const {
    return QStringLiteral("DataCore");
}

QByteArray DataCore::toJson(bool urlEncode) const {
    try {
        QJsonObject object;
        const QMap<QString, Meta_Field*> fields = reflection()->fields();
        for (Meta_Field* field : fields) {
            // Only type code 3 is written when null, so an empty QString goes out as "" while an
            // empty date-time text (code 4) is left out.
            if (field->typeCode() != 3 && field->isNull(this))
                continue;
            if (urlEncode && field->urlEncoded()) {
                const QByteArray text = field->get(this).toString().toUtf8();
                // The percent-encoded UTF-8 bytes are plain ASCII, so reading them as Latin-1
                // keeps them intact.
                object.insert(field->name(), QString::fromLatin1(QUrl::toPercentEncoding(text)));
            } else {
                object.insert(field->name(), field->toJsonValue(this));
            }
        }
        // Inserted last, so it overwrites a field that is itself named entityType.
        object.insert(QStringLiteral("entityType"), entityType());
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    } catch (...) {
        return QByteArray();
    }
}

void DataCore::fromJson(const QByteArray& bytes) {
    const QJsonDocument document = JsonHelper::Parse(bytes, false);
    QJsonObject object;
    // An empty array, a scalar or unparsable bytes leave the object empty, and
    // fromJson(QJsonObject) then ignores it.
    if (document.isArray()) {
        const QJsonArray array = document.array();
        if (!array.isEmpty())
            object = array.first().toObject();
    } else if (document.isObject()) {
        object = document.object();
    }
    fromJson(object);
}

QMap<QString, QVariant> DataCore::toMap() const {
    QMap<QString, QVariant> map;
    const QMap<QString, Meta_Field*> fields = reflection()->fields();
    for (Meta_Field* field : fields) {
        if (field->typeCode() != 3 && field->isNull(this))
            continue;
        const QVariant v = field->get(this);
        // An unsaved value object (id 0) has no identity to hand on. Compared as 64-bit: an id
        // beyond the int range is a real identity, not "none".
        if (field->typeCode() == 0 && field->name() == QLatin1String("id") && v.toLongLong() <= 0)
            continue;
        map.insert(field->name(), v);
    }
    return map;
}

QString DataCore::setValues(const QMap<QString, QVariant>& values) {
    QString unknown;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (hasField(it.key())) {
            // setValue looks the name up again and skips, without a word, an unchanged value or a
            // frozen state.
            setValue(it.key(), it.value());
            QLOG_TRACE() << "Field : " << it.key() << " change to " << it.value();
        } else {
            // The field lookup has already warned; keys a and b here give "Field does not exist: a
            // , Field does not exist: b".
            const QString message = QStringLiteral("Field does not exist: ") + it.key();
            if (!unknown.isEmpty())
                unknown += QStringLiteral(" , ");
            unknown += message;
            QLOG_ERROR() << message;
        }
    }
    return unknown;
}

QVariant DataCore::value(const QString& name) const {
    QVariant out;
    if (!getValue(name, out))
        return QVariant();
    return out;
}

bool DataCore::getValue(const QString& name, QVariant& out) const {
    const Meta_Field* field = reflection()->field(name);
    if (!field || field->isNull(this))
        return false;
    out = field->get(this);
    return true;
}

bool DataCore::hasField(const QString& name) const {
    return reflection()->field(name) != nullptr;
}

bool DataCore::validate(const QString& name, const QString& text) const {
    const Meta_Field* field = reflection()->field(name);
    return field && field->validate(text);
}

bool DataCore::fieldEquals(const QString& name, const DataCore* other) const {
    QVariant mine;
    QVariant theirs;
    const bool haveMine = getValue(name, mine);
    const bool haveTheirs = other && other->getValue(name, theirs);
    // A null other counts as lacking the field, so it matches when this object lacks it too.
    if (haveMine != haveTheirs)
        return false;
    return !haveMine || mine == theirs;
}

int DataCore::elfHash(const char* text) {
    quint32 h = 0;
    if (!text)
        return 0;
    for (const char* p = text; *p; ++p) {
        // A byte at or above 0x80 is sign-extended, so 0x80 adds 0xFFFFFF80 rather than 128.
        h = (h << 4) + quint32(qint32(static_cast<signed char>(*p)));
        const quint32 top = h & 0xF0000000u;
        // The top four bits are folded into bits 4 to 7 and then cleared, keeping h below 2^28
        // after every byte; "AB" gives 65*16+66 = 1106.
        if (top) {
            h ^= top >> 24;
            h &= ~top;
        }
    }
    return int(h & 0x7FFFFFFFu);
}
