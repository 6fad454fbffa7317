#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class ILoginBL;
class QPushButton;
class QTimer;

/// What the login and register dialogs share: the account logic they call, the clock of the
/// code-resend countdown, the countdown step and the agreement line.
class AccountDialogSupport {
public:
    AccountDialogSupport() = delete;

    /// Length of the code-resend countdown and its tick.
    static constexpr int CountdownSeconds = 60;
    static constexpr int CountdownTickMs = 500;

    /// The account logic in use: `LoginBL::instance` unless one was installed.
    static ILoginBL* accountLogic();
    /// Installs an account logic (not owned); null restores the program's own.
    static void setAccountLogic(ILoginBL* logic);

    /// The local time the countdown measures against; tests install a clock of their own.
    static QDateTime now();
    /// Empty restores the system clock.
    static void setClock(std::function<QDateTime()> clock);

    /// A code request's answer: a warning toast when it failed; else an information toast,
    /// the button disabled and the countdown started from now on 500 ms ticks.
    static void codeAnswered(const QString& message, int code, QPushButton* button, QTimer& timer,
                             QDateTime& sentAt);
    /// One countdown tick: "<n>s" while seconds remain since `sentAt`, else the ready text,
    /// the button enabled again and the timer stopped.
    static void countdownTick(QPushButton* button, QTimer& timer, const QDateTime& sentAt);

    /// The agreement line with links to the policy pages on the configured base
    /// (`ServiceSettings::policyPageUrl`, http or https only); without a usable base the same
    /// words without links, and a warning is logged.
    static QString agreementText();
};
