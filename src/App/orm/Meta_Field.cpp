/*
 * Holds the name, encoding flag and key-value rule list that every typed field descriptor shares.
 */
#include "Meta_Field.h"

Meta_Field::Meta_Field(const QString& name, bool urlEncoded)
    : QObject(nullptr), m_name(name), m_urlEncoded(urlEncoded) {}

Meta_Field::~Meta_Field() = default;

// Keys sit at even indexes: for ["min","1","max","9"], "max" gives "9" and "" gives "1"; a
// trailing key without a value is never matched.
QString Meta_Field::attribute(const QString& key) const {
    if (key.isEmpty() && m_attributes.size() >= 2)
        return m_attributes.at(1);
    for (int i = 0; i + 1 < m_attributes.size(); i += 2) {
        if (m_attributes.at(i) == key)
            return m_attributes.at(i + 1);
    }
    return QStringLiteral("");
}
