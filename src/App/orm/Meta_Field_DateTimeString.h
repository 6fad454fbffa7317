#pragma once

#include "Meta_Field_QString.h"

/// Descriptor of a QString member that holds a date or a date and time.
class Meta_Field_DateTimeString : public Meta_Field_QString {
    Q_OBJECT
public:
    template <typename C>
    Meta_Field_DateTimeString(QString C::*member, const QString& name, bool urlEncoded = false)
        : Meta_Field_QString(member, name, urlEncoded) {}

    /// "yyyy-MM-dd hh:mm:ss" or "yyyy-MM-dd".
    bool validate(const QString& text) const override;
    int typeCode() const override;
};
