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
    /// A bare local@domain of the characters a mail address is made of: no blank, no line
    /// break, no bracket, comma or quote that would end it inside a command or header.
    static bool isPlainAddress(const QString& address);

private:
    QString m_address;
    QString m_name;
};
