/*
 * Descriptor for bool members, which are never null, so DataCore::toJson and toMap always include
 * them.
 */
#include "Meta_Field_bool.h"

QVariant Meta_Field_bool::get(const DataCore* object) const {
    return QVariant(m_member.ref(object));
}

QJsonValue Meta_Field_bool::toJsonValue(const DataCore* object) const {
    return QJsonValue(m_member.ref(object));
}

// Only "0" and "false" in any letter case give false; every other text, including "" and "no",
// gives true.
void Meta_Field_bool::setFromString(DataCore* object, const QString& text) const {
    m_member.ref(object) =
        !(text == QLatin1String("0") || text.toUpper() == QLatin1String("FALSE"));
}

void Meta_Field_bool::set(DataCore* object, const QVariant& value) const {
    m_member.ref(object) = value.toBool();
}

void Meta_Field_bool::setFromJson(DataCore* object, const QJsonValue& value) const {
    // A non-bool JSON value, such as the number 1, stores false.
    m_member.ref(object) = value.isBool() && value.toBool();
}

bool Meta_Field_bool::validate(const QString& text) const {
    if (text == QLatin1String("0") || text == QLatin1String("1"))
        return true;
    const QString upper = text.toUpper();
    return upper == QLatin1String("TRUE") || upper == QLatin1String("FALSE");
}

int Meta_Field_bool::typeCode() const {
    return 2;
}

bool Meta_Field_bool::isNull(const DataCore*) const {
    return false;
}
