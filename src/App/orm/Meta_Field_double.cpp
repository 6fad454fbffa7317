/*
 * Descriptor for double members, with DBL_MAX as the null marker that empty text stores and isNull
 * recognises.
 */
#include "Meta_Field_double.h"

#include "util/AppHelperText.h"

#include <cmath>
#include <limits>

namespace {
constexpr double kNull = std::numeric_limits<double>::max();
}

QVariant Meta_Field_double::get(const DataCore* object) const {
    return QVariant(m_member.ref(object));
}

QJsonValue Meta_Field_double::toJsonValue(const DataCore* object) const {
    return QJsonValue(m_member.ref(object));
}

void Meta_Field_double::setFromString(DataCore* object, const QString& text) const {
    // Text that does not parse as a number stores 0, not the null marker.
    m_member.ref(object) = text.isEmpty() ? kNull : text.toDouble();
}

void Meta_Field_double::set(DataCore* object, const QVariant& value) const {
    m_member.ref(object) = value.toDouble();
}

void Meta_Field_double::setFromJson(DataCore* object, const QJsonValue& value) const {
    // A non-number JSON value, such as a string, stores 0.0.
    m_member.ref(object) = value.toDouble(0.0);
}

bool Meta_Field_double::validate(const QString& text) const {
    return AppHelperText::isNumber(text);
}

int Meta_Field_double::typeCode() const {
    return 1;
}

bool Meta_Field_double::isNull(const DataCore* object) const {
    const double v = m_member.ref(object);
    // Anything at or above DBL_MAX, so positive infinity as well, and NaN count as null.
    return v >= kNull || std::isnan(v);
}
