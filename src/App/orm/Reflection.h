#pragma once

#include <QMap>
#include <QString>

#include <memory>
#include <vector>

class Meta_Field;

/// The run-time description of one data class: its field descriptors by upper-cased name.
class Reflection {
public:
    explicit Reflection(const QString& className);
    ~Reflection();
    Reflection(const Reflection&) = delete;
    Reflection& operator=(const Reflection&) = delete;

    /// Takes ownership; a name already present in any letter case is replaced.
    void addField(Meta_Field* field);
    /// Letter case is ignored; null for an unknown name (warned, except "" and "action").
    Meta_Field* field(const QString& name) const;
    QMap<QString, Meta_Field*> fields() const { return m_fields; }
    QString className() const { return m_className; }

private:
    QMap<QString, Meta_Field*> m_fields;
    QString m_className;
    // Replaced descriptors stay alive: a caller may still hold one from an earlier lookup.
    std::vector<std::unique_ptr<Meta_Field>> m_owned;
};
