/*
 * Keeps one class's field descriptors, owning them and mapping upper-cased names to them for
 * lookups that ignore letter case.
 */
#include "Reflection.h"

#include "Meta_Field.h"
#include "QsLog.h"

Reflection::Reflection(const QString& className) : m_className(className) {}

Reflection::~Reflection() = default;

void Reflection::addField(Meta_Field* field) {
    if (!field)
        return;
    // Ownership is taken before the map insert, so a descriptor that the insert replaces is still
    // owned.
    m_owned.emplace_back(field);
    m_fields.insert(field->name().toUpper(), field);
}

Meta_Field* Reflection::field(const QString& name) const {
    if (name.isEmpty())
        return nullptr;
    Meta_Field* found = m_fields.value(name.toUpper(), nullptr);
    // Only the exact lowercase "action" is spared the warning.
    if (!found && name != QLatin1String("action")) {
        QLOG_WARN() << "获取绑定字段时无法找到字段: " << name;
    }
    return found;
}
