/*
 * Collects sender, recipients, subject and parts, then writes them as one multipart/mixed message.
 * Each part follows a boundary line, and the boundary with "--" appended closes the last one.
 */
#include "smtp/MimeMessage.h"

#include "smtp/MimePart.h"

#include <QDateTime>
#include <QLocale>
#include <QUuid>

// The boundary starts with "=_", and no Base64 line of a part can hold "_", so no part's content
// can repeat it.
MimeMessage::MimeMessage(bool)
    : m_boundary("=_" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces)) {}

void MimeMessage::addRecipient(const EmailAddress& recipient, RecipientType type) {
    switch (type) {
    case To:
        m_to.append(recipient);
        break;
    case Cc:
        m_cc.append(recipient);
        break;
    case Bcc:
        m_bcc.append(recipient);
        break;
    }
}

QList<EmailAddress> MimeMessage::envelopeRecipients() const {
    return m_to + m_cc + m_bcc;
}

namespace {
// Joins addresses with a comma and a folded line, so each address after the first starts a
// continuation line of the same header.
QByteArray addressList(const QList<EmailAddress>& list) {
    QByteArray out;
    for (const EmailAddress& address : list) {
        if (!out.isEmpty())
            out += ",\r\n ";
        out += address.headerText();
    }
    return out;
}
} // namespace

QByteArray MimeMessage::toBytes() const {
    QByteArray out;
    out += "From: " + m_sender.headerText() + "\r\n";
    if (!m_to.isEmpty())
        out += "To: " + addressList(m_to) + "\r\n";
    if (!m_cc.isEmpty())
        out += "Cc: " + addressList(m_cc) + "\r\n";
    out += "Subject: " + MimePart::encodedWord(m_subject) + "\r\n";
    // Uses the C locale, so day and month names are English whatever the system locale; the time
    // is UTC, hence the fixed +0000.
    out +=
        "Date: " +
        QLocale::c()
            .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"))
            .toLatin1() +
        " +0000\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: multipart/mixed; boundary=\"" + m_boundary + "\"\r\n\r\n";
    for (const MimePart* part : m_parts)
        out += "--" + m_boundary + "\r\n" + part->toBytes();
    out += "--" + m_boundary + "--\r\n";
    return out;
}
