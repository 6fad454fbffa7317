/*
 * Declares the descriptor that binds one qint64 member pointer of a class C to a field name; the
 * templated constructor turns the pointer into an accessor so the virtual overrides work on any
 * DataCore.
 */
#pragma once

#include "Meta_Field.h"

/// Descriptor of a 64-bit int member; INT64_MAX marks it null.
class Meta_Field_qint64 : public Meta_Field {
    Q_OBJECT
public:
    template <typename C>
    Meta_Field_qint64(qint64 C::*member, const QString& name, bool urlEncoded = false)
        : Meta_Field(name, urlEncoded), m_member(member) {}

    QVariant get(const DataCore* object) const override;
    QJsonValue toJsonValue(const DataCore* object) const override;
    void setFromString(DataCore* object, const QString& text) const override;
    void set(DataCore* object, const QVariant& value) const override;
    void setFromJson(DataCore* object, const QJsonValue& value) const override;
    bool validate(const QString& text) const override;
    int typeCode() const override;
    bool isNull(const DataCore* object) const override;

private:
    // Each access casts the object to C, so every object passed in must be of the class whose
    // member pointer was given.
    orm_detail::MemberAccess<qint64> m_member;
};
