/*
 * Descriptor for QString members: each call reaches the member of the given object through the
 * stored accessor, text passes in and out unchanged, and the empty text serves as null.
 */
#include "Meta_Field_QString.h"

QVariant Meta_Field_QString::get(const DataCore* object) const {
    return QVariant(m_member.ref(object));
}

QJsonValue Meta_Field_QString::toJsonValue(const DataCore* object) const {
    return QJsonValue(m_member.ref(object));
}

void Meta_Field_QString::setFromString(DataCore* object, const QString& text) const {
    m_member.ref(object) = text;
}

void Meta_Field_QString::set(DataCore* object, const QVariant& value) const {
    m_member.ref(object) = value.toString();
}

void Meta_Field_QString::setFromJson(DataCore* object, const QJsonValue& value) const {
    // Any non-string JSON value, such as the number 5 or null, stores the empty text and so leaves
    // the member null.
    m_member.ref(object) = value.isString() ? value.toString() : QString();
}

bool Meta_Field_QString::validate(const QString&) const {
    return true;
}

int Meta_Field_QString::typeCode() const {
    return 3;
}

bool Meta_Field_QString::isNull(const DataCore* object) const {
    return m_member.ref(object).isEmpty();
}

bool Meta_Field_QString::isIpAddress(const DataCore* object) const {
    return isIpAddressText(m_member.ref(object));
}

bool Meta_Field_QString::isIpAddressText(const QString& text) {
    // The test works on the local 8-bit bytes, so only ASCII digits, dots and spaces can pass.
    const QByteArray bytes = text.toLocal8Bit();
    int begin = 0;
    int end = bytes.size();
    // Only spaces are trimmed, not tabs or other blanks.
    while (begin < end && bytes.at(begin) == ' ')
        ++begin;
    while (end > begin && bytes.at(end - 1) == ' ')
        --end;
    // Longer texts cannot be an address; refusing them keeps the scan bounded.
    if (end - begin >= 100 || begin == end)
        return false;

    int dots = 0;
    int i = begin;
    while (true) {
        if (i >= end || bytes.at(i) < '0' || bytes.at(i) > '9')
            return false; // a part must start with a digit (also after a dot)
        const int partStart = i;
        bool overflow = false;
        int value = 0;
        while (i < end && bytes.at(i) >= '0' && bytes.at(i) <= '9') {
            value = value * 10 + (bytes.at(i) - '0');
            // Capping at 256 marks the part as too large and keeps a long digit run from
            // overflowing int.
            if (value > 255)
                overflow = true, value = 256;
            ++i;
        }
        if (overflow)
            return false;
        if (value != 0 && bytes.at(partStart) == '0')
            return false;
        // Reaching the end right after a part is the only way to succeed, and only with exactly
        // three dots seen.
        if (i == end)
            return dots == 3;
        if (bytes.at(i) != '.')
            return false;
        // A fourth dot, as in "1.2.3.4.5", fails at once.
        if (++dots > 3)
            return false;
        ++i;
    }
}
