#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class DataCore;

/// Reads, stores and converts one member of every object of one data class.
class Meta_Field : public QObject {
    Q_OBJECT
public:
    Meta_Field(const QString& name, bool urlEncoded);
    ~Meta_Field() override;

    /// The member as a QVariant of its own type; a null member keeps its marker value.
    virtual QVariant get(const DataCore* object) const = 0;
    virtual QJsonValue toJsonValue(const DataCore* object) const = 0;
    /// An empty text stores the null marker of the numeric types.
    virtual void setFromString(DataCore* object, const QString& text) const = 0;
    virtual void set(DataCore* object, const QVariant& value) const = 0;
    virtual void setFromJson(DataCore* object, const QJsonValue& value) const = 0;
    virtual bool validate(const QString& text) const = 0;
    /// 0 integers, 1 double, 2 bool, 3 text, 4 date-time text.
    virtual int typeCode() const = 0;
    virtual bool isNull(const DataCore* object) const = 0;

    /// The field name as declared; the JSON key and the key of value maps.
    QString name() const { return m_name; }
    /// The member is stored percent-encoded in the JSON form.
    bool urlEncoded() const { return m_urlEncoded; }

    /// Alternating keys and values that editors read as rules; empty unless a class sets it.
    QStringList attributes() const { return m_attributes; }
    void setAttributes(const QStringList& attributes) { m_attributes = attributes; }
    /// The value after the first key equal to key (an empty key: the first value); else "".
    QString attribute(const QString& key) const;

private:
    QString m_name;
    bool m_urlEncoded;
    QStringList m_attributes;
};

namespace orm_detail {

/// Where a member of type T lives inside a data object: one accessor serves every object.
template <typename T> class MemberAccess {
public:
    using Accessor = std::function<T&(DataCore*)>;

    template <typename C>
    explicit MemberAccess(T C::*member)
        : m_access([member](DataCore* object) -> T& { return static_cast<C*>(object)->*member; }) {}

    T& ref(DataCore* object) const { return m_access(object); }
    const T& ref(const DataCore* object) const { return m_access(const_cast<DataCore*>(object)); }

private:
    Accessor m_access;
};

} // namespace orm_detail
