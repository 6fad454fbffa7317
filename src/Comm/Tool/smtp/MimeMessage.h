#pragma once

#include "KestleGlobal.h"
#include "smtp/EmailAddress.h"

#include <QByteArray>
#include <QList>
#include <QString>

class MimePart;

/// A mail: sender, recipients, subject and its parts as multipart/mixed.
class KESTLE_EXPORT MimeMessage {
public:
    enum RecipientType { To, Cc, Bcc };

    /// The parts always go into one multipart/mixed body.
    explicit MimeMessage(bool createAutoMimeContent = true);

    void setSender(const EmailAddress& sender) { m_sender = sender; }
    void addRecipient(const EmailAddress& recipient, RecipientType type = To);
    void addCc(const EmailAddress& recipient) { addRecipient(recipient, Cc); }
    void addBcc(const EmailAddress& recipient) { addRecipient(recipient, Bcc); }
    void setSubject(const QString& subject) { m_subject = subject; }
    /// The part is not owned and must outlive the message's sending.
    void addPart(MimePart* part) { m_parts.append(part); }

    EmailAddress sender() const { return m_sender; }
    /// Every envelope recipient: To, then Cc, then Bcc.
    QList<EmailAddress> envelopeRecipients() const;
    /// The message as sent: headers (never the blind copies), then the parts.
    QByteArray toBytes() const;

private:
    EmailAddress m_sender;
    QList<EmailAddress> m_to;
    QList<EmailAddress> m_cc;
    QList<EmailAddress> m_bcc;
    QString m_subject;
    QList<MimePart*> m_parts;
    QByteArray m_boundary;
};
