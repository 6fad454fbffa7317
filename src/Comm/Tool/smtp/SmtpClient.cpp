/*
 * Sends one mail over SMTP on a TLS socket, each step blocking on its own deadline: connect and
 * wait for greeting and EHLO, store then send AUTH LOGIN credentials, store a message then send
 * its envelope and data. Each command goes through command(), which writes a line with writeAll()
 * and reads the reply with readReply(). The last reply line or socket error stays in m_lastError
 * for the caller.
 */
#include "smtp/SmtpClient.h"

#include "smtp/EmailAddress.h"
#include "smtp/MimeMessage.h"

#include "QsLog.h"

#include <QHostInfo>
#include <QSslSocket>

SmtpClient::SmtpClient(const QString& host, int port, ConnectionType)
    : m_host(host), m_port(port), m_socket(new QSslSocket) {
    // Peer verification stays on: a server whose certificate does not verify is refused.
    m_socket->setPeerVerifyMode(QSslSocket::VerifyPeer);
}

SmtpClient::~SmtpClient() {
    // Overwrites the password here too, which covers a login never followed by its wait.
    m_password.fill(QLatin1Char('\0'));
    m_socket->abort();
}

void SmtpClient::connectToHost() {
    // A new attempt starts with no error; the handshake itself is awaited in
    // waitForReadyConnected.
    m_lastError.clear();
    m_socket->connectToHostEncrypted(m_host, quint16(m_port));
}

bool SmtpClient::waitForReadyConnected(int msec) {
    // One deadline covers the handshake, greeting and EHLO together, so msec bounds the whole
    // step.
    const QDeadlineTimer deadline(msec);
    if (!m_socket->waitForEncrypted(int(deadline.remainingTime()))) {
        m_lastError = m_socket->errorString();
        QLOG_WARN() << "SMTP: no TLS connection -" << m_lastError;
        return false;
    }
    if (readReply(deadline) != 220)
        return false;
    QString name = QHostInfo::localHostName();
    if (name.isEmpty())
        name = QStringLiteral("localhost");
    return command("EHLO " + name.toUtf8(), 250, deadline);
}

void SmtpClient::login(const QString& user, const QString& password, AuthMethod) {
    m_user = user;
    m_password = password;
}

bool SmtpClient::waitForAuthenticated(int msec) {
    const QDeadlineTimer deadline(msec);
    // && stops at the first failed step; the two credential lines are logged as "<user>" and
    // "<password>", never as their Base64.
    const bool ok = command("AUTH LOGIN", 334, deadline) &&
                    command(m_user.toUtf8().toBase64(), 334, deadline, "<user>") &&
                    command(m_password.toUtf8().toBase64(), 235, deadline, "<password>");
    // The password is wiped whether or not the login succeeded.
    m_password.fill(QLatin1Char('\0'));
    m_password.clear();
    return ok;
}

void SmtpClient::sendMail(const MimeMessage& message) {
    m_message = &message;
}

bool SmtpClient::waitForMailSent(int msec) {
    const QDeadlineTimer deadline(msec);
    if (!m_message)
        return false;
    const MimeMessage& message = *m_message;
    // Cleared first, so a second wait without a new sendMail returns false.
    m_message = nullptr;
    // Every address goes into a command or a header line: one that could end it is refused.
    QList<EmailAddress> addresses = message.envelopeRecipients();
    addresses.prepend(message.sender());
    for (const EmailAddress& address : addresses) {
        if (!EmailAddress::isPlainAddress(address.address())) {
            m_lastError = QStringLiteral("refused a mail address with characters outside an "
                                         "address");
            QLOG_WARN() << "SMTP:" << m_lastError << "- nothing sent";
            return false;
        }
    }
    if (!command("MAIL FROM:<" + message.sender().address().toUtf8() + '>', 250, deadline))
        return false;
    // Blind copies get RCPT commands like To and Cc, though toBytes leaves them out of the
    // headers.
    const QList<EmailAddress> recipients = message.envelopeRecipients();
    for (const EmailAddress& recipient : recipients) {
        if (!command("RCPT TO:<" + recipient.address().toUtf8() + '>', 250, deadline))
            return false;
    }
    if (!command("DATA", 354, deadline))
        return false;
    QByteArray data = dotStuffed(message.toBytes());
    // The end mark must begin a line of its own, giving "\r\n.\r\n".
    if (!data.endsWith("\r\n"))
        data += "\r\n";
    data += ".\r\n";
    if (!writeAll(data, deadline))
        return false;
    return readReply(deadline) == 250;
}

QByteArray SmtpClient::dotStuffed(const QByteArray& data) {
    QByteArray out = data;
    // "a\r\n.b" becomes "a\r\n..b"; a dot at the very start has no CRLF before it, hence the check
    // below.
    out.replace("\r\n.", "\r\n..");
    if (out.startsWith('.'))
        out.prepend('.');
    return out;
}

bool SmtpClient::command(const QByteArray& line, int expected, const QDeadlineTimer& deadline,
                         const char* shown) {
    if (!writeAll(line + "\r\n", deadline))
        return false;
    const int code = readReply(deadline);
    // 251 also counts as success where 250 is expected, as SMTP allows for a forwarded recipient.
    if (code == expected || (expected == 250 && code == 251))
        return true;
    // Only the verb: the arguments name mailboxes and credentials.
    QLOG_WARN() << "SMTP:" << (shown ? QByteArray(shown) : line.left(line.indexOf(' ')))
                << "answered" << m_lastError;
    return false;
}

bool SmtpClient::writeAll(const QByteArray& bytes, const QDeadlineTimer& deadline) {
    // A short write counts as a failure; the loop below then waits until the socket has flushed
    // everything.
    if (m_socket->write(bytes) != bytes.size()) {
        m_lastError = m_socket->errorString();
        return false;
    }
    while (m_socket->bytesToWrite() > 0) {
        if (deadline.hasExpired() ||
            !m_socket->waitForBytesWritten(int(deadline.remainingTime()))) {
            m_lastError = m_socket->errorString();
            return false;
        }
    }
    return true;
}

int SmtpClient::readReply(const QDeadlineTimer& deadline) {
    while (true) {
        while (!m_socket->canReadLine()) {
            if (deadline.hasExpired() ||
                !m_socket->waitForReadyRead(int(deadline.remainingTime()))) {
                // Checks expiry again, so a wait that ran out reports "time-out" rather than the
                // socket's text.
                m_lastError =
                    deadline.hasExpired() ? QStringLiteral("time-out") : m_socket->errorString();
                return 0;
            }
        }
        const QByteArray line = m_socket->readLine().trimmed();
        // Shorter lines hold no code and are skipped.
        if (line.size() < 3)
            continue;
        // "250-…" continues the reply, "250 …" (or a bare code) ends it.
        if (line.size() > 3 && line.at(3) == '-')
            continue;
        // Only the final line is kept, cut to 200 bytes; a code that is not a number gives 0.
        m_lastError = QString::fromUtf8(line.left(200));
        bool ok = false;
        const int code = line.left(3).toInt(&ok);
        return ok ? code : 0;
    }
}
