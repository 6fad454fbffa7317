#include "smtp/EmailAddress.h"

#include "smtp/MimePart.h"

#include <QRegularExpression>

QByteArray EmailAddress::headerText() const {
    const QByteArray mailbox = '<' + m_address.toUtf8() + '>';
    if (m_name.isEmpty())
        return mailbox;
    return MimePart::encodedWord(m_name) + ' ' + mailbox;
}

bool EmailAddress::isPlainAddress(const QString& address) {
    // Anchored as a whole: "$" alone would also match before a final line break.
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral(
        "[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?")));
    return address.size() <= 254 && plain.match(address).hasMatch();
}
