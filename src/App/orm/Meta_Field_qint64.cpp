/*
 * Descriptor for 64-bit int members, with INT64_MAX as the null marker; get wraps the value as
 * qlonglong so the QVariant keeps the full width.
 */
#include "Meta_Field_qint64.h"

#include "util/AppHelperText.h"

#include <limits>

namespace {
constexpr qint64 kNull = std::numeric_limits<qint64>::max();
}

QVariant Meta_Field_qint64::get(const DataCore* object) const {
    return QVariant(qlonglong(m_member.ref(object)));
}

QJsonValue Meta_Field_qint64::toJsonValue(const DataCore* object) const {
    return QJsonValue(m_member.ref(object));
}

void Meta_Field_qint64::setFromString(DataCore* object, const QString& text) const {
    // Unparsable text stores 0 rather than the null marker.
    m_member.ref(object) = text.isEmpty() ? kNull : text.toLongLong();
}

void Meta_Field_qint64::set(DataCore* object, const QVariant& value) const {
    m_member.ref(object) = value.toLongLong();
}

void Meta_Field_qint64::setFromJson(DataCore* object, const QJsonValue& value) const {
    // JSON numbers arrive as doubles; a whole-number text of it reads back exactly when it fits.
    const double number = value.toDouble(0.0);
    // The 'f' format with no decimals rounds, so 3.7 becomes "4" and then 4; a non-number JSON
    // value becomes "0".
    m_member.ref(object) = QString::number(number, 'f', 0).toLongLong();
}

bool Meta_Field_qint64::validate(const QString& text) const {
    return AppHelperText::isInteger(text);
}

int Meta_Field_qint64::typeCode() const {
    // Same code as int, so the id rule in DataCore::toMap also applies to the qint64 id of BaseVO.
    return 0;
}

bool Meta_Field_qint64::isNull(const DataCore* object) const {
    return m_member.ref(object) == kNull;
}
