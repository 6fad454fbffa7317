#include "smtp/EmailAddress.h"

#include "smtp/MimePart.h"

QByteArray EmailAddress::headerText() const {
    const QByteArray mailbox = '<' + m_address.toUtf8() + '>';
    if (m_name.isEmpty())
        return mailbox;
    return MimePart::encodedWord(m_name) + ' ' + mailbox;
}
