/*
 * Builds the feedback mail account from settings, then sends one mail synchronously. The product's
 * mailbox, or else the sender itself, is the recipient, the files are attached, and connect, login
 * and send each wait with a timeout. Every outcome reaches the optional callback as code 0 or 1
 * with a UI text.
 */
#include "util/SmtpHelper.h"

#include "RunEnv.h"
#include "config/Configurations.h"
#include "config/RunDefaults.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "util/LogStat.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "smtp/EmailAddress.h"
#include "smtp/MimeAttachment.h"
#include "smtp/MimeMessage.h"
#include "smtp/MimeText.h"
#include "smtp/SmtpClient.h"

#include <QFile>
#include <QReadLocker>
#include <QReadWriteLock>

#include <memory>
#include <vector>

namespace {

// A setting stored as an empty string counts as absent and gives the fallback.
QString setting(const QString& key, const QString& fallback) {
    const QString value = Configurations::get()->appConfig.value(key).toString();
    return value.isEmpty() ? fallback : value;
}

QString productMailbox() {
    // Empty when no device is current or it has no product info; the read lock guards the product
    // data while the address is copied.
    const ContextPin device = RunEnv::pinCurrentDevice();
    if (!device || !device->productInfo)
        return QString();
    QReadLocker lock(&ProductInfo::dataLock());
    return device->productInfo->emailAddress;
}

} // namespace

SmtpHelper::Account SmtpHelper::account() {
    Account account;
    QString server = setting(QStringLiteral("/Setting/FeedbackSmtpServer"),
                             QStringLiteral(PELORIN_FEEDBACK_SMTP_SERVER));
    // A trailing ":port" is split off only when it parses to 1..65535: "host:587" gives host
    // "host" and port 587, while "host:x" or a leading colon keeps the whole text as host and the
    // default port 465.
    const int colon = server.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        bool ok = false;
        const int port = server.mid(colon + 1).toInt(&ok);
        if (ok && port > 0 && port < 65536) {
            account.port = port;
            server.truncate(colon);
        }
    }
    account.host = server;
    account.sender =
        setting(QStringLiteral("/Setting/FeedbackSender"), QStringLiteral(PELORIN_FEEDBACK_SENDER));
    account.authCode =
        setting(QStringLiteral("/Setting/FeedbackAuthCode"), QStringLiteral("TUVRLPAHWODXYFJQ"));
    return account;
}

void SmtpHelper::sendFeedbackMail(const QString& subject, const QString& body,
                                  const QStringList& attachmentPaths, const Callback& callback) {
    const Account acc = account();
    if (acc.host.isEmpty()) {
        QLOG_WARN() << "The feedback mail server is not configured (/Setting/FeedbackSmtpServer)";
    }

    SmtpClient client(acc.host, acc.port, SmtpClient::SslConnection);
    MimeMessage message(true);
    message.setSender(EmailAddress(acc.sender, QStringLiteral("Feedback")));

    QString recipient = productMailbox();
    // The mailbox comes with the cloud's product data: a line break or a second address in
    // it would add recipients or headers.
    if (!recipient.isEmpty() && !EmailAddress::isPlainAddress(recipient)) {
        // A refused mailbox ends the send before any connection, with the same UI text as a failed
        // send.
        QLOG_ERROR_STAT("Refused the product's mail address: it is not a plain mail address");
        if (callback)
            callback(1, LangHelper::getUIString(QStringLiteral("yjfssb"),
                                                QStringLiteral("邮件发送失败!")));
        return;
    }
    if (recipient.isEmpty())
        recipient = acc.sender;
    // The account's own mailbox stays out of the log.
    QLOG_DEBUG() << "Email to"
                 << (recipient == acc.sender ? QStringLiteral("<feedback sender>") : recipient);
    message.addRecipient(EmailAddress(recipient, QStringLiteral("Customer Service")),
                         MimeMessage::To);
    if (!recipient.isEmpty())
        message.addBcc(EmailAddress(acc.sender, QStringLiteral("kvel")));
    message.setSubject(subject);

    // The vectors own every file and attachment, so they outlive sendMail and are freed only when
    // the function returns; the body text is added after the attachments.
    std::vector<std::unique_ptr<QFile>> files;
    std::vector<std::unique_ptr<MimeAttachment>> attachments;
    for (const QString& path : attachmentPaths) {
        files.push_back(std::make_unique<QFile>(path));
        attachments.push_back(std::make_unique<MimeAttachment>(files.back().get()));
        message.addPart(attachments.back().get());
    }
    MimeText text;
    text.setText(body);
    message.addPart(&text);

    struct Failure {
        const char* english;
        const char* key;
        const char* fallback;
    };
    // Logs the English text to the statistics log and gives the callback code 1 with the UI text
    // for the key, or its fallback.
    const auto fail = [&](const Failure& failure) {
        QLOG_ERROR_STAT(failure.english);
        if (callback)
            callback(1, LangHelper::getUIString(QString::fromLatin1(failure.key),
                                                QString::fromUtf8(failure.fallback)));
    };

    // The steps run in order and the first failure returns: 30 s each for connect and login, 60 s
    // for the transfer.
    client.connectToHost();
    if (!client.waitForReadyConnected(30000))
        return fail({"Failed to connect to host!", "ljyjfwqsb", "连接邮件服务器失败!"});
    client.login(acc.sender, acc.authCode, SmtpClient::AuthLogin);
    if (!client.waitForAuthenticated(30000))
        return fail({"Failed to login!", "yjfwqyzsb", "邮件服务器验证失败!"});
    client.sendMail(message);
    if (!client.waitForMailSent(60000))
        return fail({"Failed to send mail!", "yjfssb", "邮件发送失败!"});

    QLOG_INFO() << "Succeed to send mail!";
    if (callback)
        callback(
            0, LangHelper::getUIString(QStringLiteral("yjfscg"), QStringLiteral("邮件发送成功!")));
}
