#pragma once

#include "Meta_Field.h"

/// Descriptor of a QString member; the empty text marks it null.
class Meta_Field_QString : public Meta_Field {
    Q_OBJECT
public:
    template <typename C>
    Meta_Field_QString(QString C::*member, const QString& name, bool urlEncoded = false)
        : Meta_Field(name, urlEncoded), m_member(member) {}

    QVariant get(const DataCore* object) const override;
    QJsonValue toJsonValue(const DataCore* object) const override;
    void setFromString(DataCore* object, const QString& text) const override;
    void set(DataCore* object, const QVariant& value) const override;
    void setFromJson(DataCore* object, const QJsonValue& value) const override;
    bool validate(const QString& text) const override;
    int typeCode() const override;
    bool isNull(const DataCore* object) const override;
    /// Whether the text is a dotted IPv4 address, blanks around it allowed.
    virtual bool isIpAddress(const DataCore* object) const;

    /// The address test on a bare text.
    static bool isIpAddressText(const QString& text);

private:
    orm_detail::MemberAccess<QString> m_member;
};
