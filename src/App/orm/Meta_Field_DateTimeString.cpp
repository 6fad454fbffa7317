/*
 * Date text descriptor: either layout passes, the date-time one checked first, and type code 4
 * makes DataCore::toJson leave an empty value out.
 */
#include "Meta_Field_DateTimeString.h"

#include <QDate>
#include <QDateTime>

bool Meta_Field_DateTimeString::validate(const QString& text) const {
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid() ||
           QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}

int Meta_Field_DateTimeString::typeCode() const {
    return 4;
}
