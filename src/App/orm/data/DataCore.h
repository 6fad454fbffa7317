#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVariant>

class Reflection;

/// Root of the reflected data objects: life-cycle state, fields by name, JSON form and value map.
class DataCore {
public:
    /// Life-cycle states; values above Modified + 2 make the by-name setters do nothing.
    enum State { New = 0, Loaded = 1, Modified = 2, Destroyed = 5 };

    DataCore() = default;
    DataCore(const DataCore&) : m_state(New) {}
    DataCore& operator=(const DataCore&) { return *this; }
    virtual ~DataCore();

    /// Fills the fields whose exact name is a key; a non-empty object sets the state to 1.
    virtual void fromJson(const QJsonObject& object);
    /// By-name setters (name in any letter case); the state becomes 2 when a field changed.
    virtual void setValue(const QString& name, const QString& text);
    virtual void setValue(const QString& name, const QVariant& value);
    void setValue(const QString& name, const char* text) {
        setValue(name, QString::fromUtf8(text));
    }
    /// A fresh copy: state 0, no listeners. The caller owns it.
    virtual DataCore* clone() const = 0;
    virtual const Reflection* reflection() const = 0;
    /// Same class tag and same "name" value.
    virtual bool equals(const DataCore* other) const;
    /// The class tag carried as "entityType" in the JSON form.
    virtual QString entityType() const;

    /// The compact JSON form; percent-encodes the fields that ask for it when urlEncode is set.
    QByteArray toJson(bool urlEncode = false) const;
    /// Parses bytes (an array gives its first element) and fills the fields from the object.
    void fromJson(const QByteArray& bytes);
    QMap<QString, QVariant> toMap() const;
    /// Sets every known name; returns the unknown ones as "Field does not exist: " texts.
    QString setValues(const QMap<QString, QVariant>& values);
    /// The value, or an invalid QVariant when the field is unknown or null.
    QVariant value(const QString& name) const;
    bool getValue(const QString& name, QVariant& out) const;
    bool hasField(const QString& name) const;
    bool validate(const QString& name, const QString& text) const;
    bool fieldEquals(const QString& name, const DataCore* other) const;

    int state() const { return m_state; }
    void setState(int state) { m_state = state; }
    void setModified(bool modified) { m_state = modified ? Modified : Loaded; }

    /// ELF hash of a zero-terminated byte string, bytes taken as signed char.
    static int elfHash(const char* text);

protected:
    /// The by-name setters' work; true when a value was stored.
    bool storeText(const QString& name, const QString& text);
    bool storeVariant(const QString& name, const QVariant& value);

private:
    int m_state = New;
};
