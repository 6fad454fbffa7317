#pragma once

#include "KestleGlobal.h"

#include <QString>

/// A mailbox with an optional display name.
class KESTLE_EXPORT EmailAddress {
public:
    EmailAddress() = default;
    EmailAddress(const QString& address, const QString& name = QString())
        : m_address(address), m_name(name) {}

    QString address() const { return m_address; }
    QString name() const { return m_name; }
    /// The header form: the name as a UTF-8 encoded word, then "<address>".
    QByteArray headerText() const;

private:
    QString m_address;
    QString m_name;
};
