/*
 * Descriptor for int members, with INT_MAX as the null marker that empty text stores and isNull
 * recognises.
 */
#include "Meta_Field_int.h"

#include "util/AppHelperText.h"

#include <limits>

namespace {
constexpr int kNull = std::numeric_limits<int>::max();
}

QVariant Meta_Field_int::get(const DataCore* object) const {
    return QVariant(m_member.ref(object));
}

QJsonValue Meta_Field_int::toJsonValue(const DataCore* object) const {
    return QJsonValue(m_member.ref(object));
}

void Meta_Field_int::setFromString(DataCore* object, const QString& text) const {
    // Unparsable or out-of-range text stores 0, since QString::toInt fails, rather than the null
    // marker.
    m_member.ref(object) = text.isEmpty() ? kNull : text.toInt();
}

void Meta_Field_int::set(DataCore* object, const QVariant& value) const {
    m_member.ref(object) = value.toInt();
}

// So a non-number, 2.5 or 3e10 all store 0, which is a value and not null.
void Meta_Field_int::setFromJson(DataCore* object, const QJsonValue& value) const {
    // toInt gives the default for fractions and values outside the int range.
    m_member.ref(object) = value.toInt(0);
}

bool Meta_Field_int::validate(const QString& text) const {
    return AppHelperText::isInteger(text);
}

int Meta_Field_int::typeCode() const {
    return 0;
}

bool Meta_Field_int::isNull(const DataCore* object) const {
    return m_member.ref(object) == kNull;
}
