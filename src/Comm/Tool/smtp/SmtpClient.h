#pragma once

#include "KestleGlobal.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <memory>

class MimeMessage;
class QSslSocket;

/// A blocking SMTP client over implicit TLS with the peer's certificate checked: each step is
/// started by its call and carried out by its wait, which ends at once on a socket error.
class KESTLE_EXPORT SmtpClient {
public:
    enum ConnectionType { SslConnection };
    enum AuthMethod { AuthLogin };

    SmtpClient(const QString& host, int port = 465, ConnectionType type = SslConnection);
    /// Closes the connection without a QUIT.
    ~SmtpClient();
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    void connectToHost();
    /// TLS established, greeting and EHLO answered.
    bool waitForReadyConnected(int msec = 30000);
    /// The password is kept only until the wait has used it and is never logged.
    void login(const QString& user, const QString& password, AuthMethod method = AuthLogin);
    bool waitForAuthenticated(int msec = 30000);
    /// The message must live until the wait returns.
    void sendMail(const MimeMessage& message);
    bool waitForMailSent(int msec = 60000);

    /// The server's last reply line, or the socket's error text.
    QString lastError() const { return m_lastError; }
    /// "\r\n." becomes "\r\n..", so no line of the text ends the data.
    static QByteArray dotStuffed(const QByteArray& data);

private:
    bool command(const QByteArray& line, int expected, const QDeadlineTimer& deadline,
                 const char* shown = nullptr);
    /// The reply code of the next complete (possibly multi-line) reply; 0 on error or time-out.
    int readReply(const QDeadlineTimer& deadline);
    bool writeAll(const QByteArray& bytes, const QDeadlineTimer& deadline);

    QString m_host;
    int m_port;
    std::unique_ptr<QSslSocket> m_socket;
    QString m_user;
    QString m_password;
    const MimeMessage* m_message = nullptr;
    QString m_lastError;
};
