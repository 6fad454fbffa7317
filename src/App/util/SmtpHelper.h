#pragma once

#include <QString>
#include <QStringList>

#include <functional>

/// Sends the user's feedback mail, with log files and dumps attached, over SMTPS.
class SmtpHelper {
public:
    /// code 0 success, 1 failure; text: a UI text for a toast.
    using Callback = std::function<void(int code, const QString& text)>;

    /// The feedback account's settings; the code is never logged.
    struct Account {
        QString host;
        int port = 465;
        QString sender;
        QString authCode;
    };

    /// The account from "/Setting/FeedbackSmtpServer" (host, or host:port), "/Setting/
    /// FeedbackSender" and "/Setting/FeedbackAuthCode", each with its built-in default.
    static Account account();
    /// Blocks until the mail is sent or a step failed; the callback, when given, hears the
    /// outcome.
    static void sendFeedbackMail(const QString& subject, const QString& body,
                                 const QStringList& attachmentPaths,
                                 const Callback& callback = Callback());
};
