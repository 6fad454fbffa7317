/*
 * Holds what the login and register dialogs share, as static state behind functions. The account
 * logic pointer and the countdown clock can each be replaced, and each falls back to the program's
 * own when unset or empty. codeAnswered starts a resend countdown that the dialog's timer then
 * drives through countdownTick, with both reading the same sentAt. agreementText builds the HTML
 * agreement line from the configured policy base.
 */
#include "form/dialog/AccountDialogSupport.h"

#include "RunEnv.h"
#include "TUI.h"
#include "logic/businessLogic/login/LoginBL.h"
#include "logic/client/ServiceSettings.h"
#include "qui/Toast.h"

#include "QsLog.h"

#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <atomic>

namespace {
// Atomic, so an install and a read from different threads never see a half-written pointer.
std::atomic<ILoginBL*> installedLogic{nullptr};

// A function-local static, so the clock exists before its first use.
std::function<QDateTime()>& countdownClock() {
    static std::function<QDateTime()> c;
    return c;
}

/// The policy-page base without a trailing slash; empty unless it is an http(s) address
/// with a host.
QString policyBase() {
    QString base = ServiceSettings::policyPageUrl().trimmed();
    // Parsed in strict mode. A base with no host or a scheme other than http or https gives an
    // empty result.
    const QUrl url(base, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (base.isEmpty() || !url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    // Every trailing slash is removed, so joining with "/user-policy.html" always yields exactly
    // one slash.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString link(const QString& base, const char* path, const QString& text) {
    // The address and the text are both HTML-escaped, because they go into an attribute and the
    // link body of rich text.
    const QString href = (base + QLatin1String(path)).toHtmlEscaped();
    return QStringLiteral("<a style='color: #6092FF; text-decoration: none' href='%1'>%2</a>")
        .arg(href, text.toHtmlEscaped());
}
} // namespace

ILoginBL* AccountDialogSupport::accountLogic() {
    ILoginBL* logic = installedLogic.load();
    return logic ? logic : LoginBL::instance();
}

void AccountDialogSupport::setAccountLogic(ILoginBL* logic) {
    installedLogic.store(logic);
}

QDateTime AccountDialogSupport::now() {
    return countdownClock() ? countdownClock()() : QDateTime::currentDateTime();
}

void AccountDialogSupport::setClock(std::function<QDateTime()> c) {
    countdownClock() = std::move(c);
}

void AccountDialogSupport::codeAnswered(const QString& message, int code, QPushButton* button,
                                        QTimer& timer, QDateTime& sentAt) {
    // A nonzero code is a failed request. The button stays enabled so the user can ask again.
    if (code != 0) {
        Toast::instance()->show(1, message, 2000);
        return;
    }
    Toast::instance()->show(0, message, 2000);
    button->setEnabled(false);
    timer.setInterval(CountdownTickMs);
    // sentAt is set before the timer starts, so the first tick already measures from this moment.
    sentAt = now();
    timer.start();
}

void AccountDialogSupport::countdownTick(QPushButton* button, QTimer& timer,
                                         const QDateTime& sentAt) {
    // For example, a code sent 12 s ago gives 48, shown as "48s". With 500 ms ticks the number
    // changes at least once a second.
    const qint64 remaining = qint64(CountdownSeconds) - sentAt.secsTo(now());
    if (remaining > 0) {
        button->setText(QStringLiteral("%1s").arg(remaining));
        return;
    }
    button->setText(TNotify::tr("获取验证码"));
    button->setEnabled(true);
    timer.stop();
}

QString AccountDialogSupport::agreementText() {
    const QString agreed = TUI::tr("登录后代表您已同意");
    const QString policy = TUI::tr("《用户协议》");
    const QString also = TUI::tr("和");
    const QString privacy = TUI::tr("《隐私政策》");
    const QString base = policyBase();
    if (base.isEmpty()) {
        QLOG_WARN() << "agreement links: no http(s) address in" << ServiceSettings::PolicyPageUrlKey
                    << "; the line shows without links";
        return agreed.toHtmlEscaped() + policy.toHtmlEscaped() + also.toHtmlEscaped() +
               privacy.toHtmlEscaped();
    }
    return agreed.toHtmlEscaped() + link(base, "/user-policy.html", policy) + also.toHtmlEscaped() +
           link(base, "/privacy-agreement.html", privacy);
}
