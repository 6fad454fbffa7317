/*
 * Tests LoginDialog and RegisterDialog against the AccountDialogs fakes. As used here, env.logic
 * records each request in calls, answer replies with a message and a status, where 0 leads to the
 * success path, and env.now is the clock the code countdown reads. The static toasts and shown
 * helpers count recorded toasts and visible dialogs of a type. Each test builds a fresh env before
 * any dialog. The agreement label is built from a policy base read from app config, so
 * setPolicyBase must run before a dialog is constructed.
 */
#include "AccountFakes.h"
#include "config/Configurations.h"
#include "form/dialog/LoginDialog.h"
#include "form/dialog/LoginForm.h"
#include "form/dialog/RegisterDialog.h"
#include "form/dialog/RegisterForm.h"
#include "logic/client/ServiceSettings.h"
#include "qui/control/ClickableLabel.h"
#include "support/TestSupport.h"
#include "util/AppHelper.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using testsupport::LogCapture;
using testsupport::waitUntil;

namespace {

// The exact warning both dialogs toast when the agreement box is unchecked.
const QString AgreeFirst = QStringLiteral("请同意用户协议和隐私协议!");

// Writes the policy page base under ServiceSettings' key in the app config; the last test puts
// back an empty value for later tests.
void setPolicyBase(const QString& base) {
    Configurations::get()->appConfig.setValue(QLatin1String(ServiceSettings::PolicyPageUrlKey),
                                              base);
}

// DeferredDelete events are sent on every poll, so a deleteLater issued at any point during the
// wait is carried out and nulls the pointer.
bool goneAfterDeferredDeletes(const QPointer<QObject>& object) {
    return waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return object.isNull();
    });
}

// ---- login ----

TEST(LoginDialog, AccountFieldsMirrorEachOtherBothWays) {
    // The account fields of the two tabs copy each other in both directions; the dialog is modal,
    // has no help button, opens on tab 0 and keeps the separator and third-party area hidden once
    // shown.
    AccountDialogs env;
    LoginDialog dialog;
    LoginForm* ui = dialog.form();
    ui->leUserName1->setText(QStringLiteral("138"));
    EXPECT_EQ(ui->leUserName2->text(), QStringLiteral("138"));
    ui->leUserName2->setText(QStringLiteral("139"));
    EXPECT_EQ(ui->leUserName1->text(), QStringLiteral("139"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("  "));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(ui->tabWidget->currentIndex(), 0);
    dialog.show();
    EXPECT_FALSE(ui->lineFrame->isVisible());
    EXPECT_FALSE(ui->thirdPartyWidget->isVisible());
}

TEST(LoginDialog, LoginSendsTheCurrentTabsInputAsTypedOnlyWithTheAgreement) {
    AccountDialogs env;
    LoginDialog dialog;
    LoginForm* ui = dialog.form();
    ui->leUserName1->setText(QStringLiteral(" 138 "));
    ui->lePassword->setText(QStringLiteral(" Secret "));
    ui->leCode->setText(QStringLiteral("4321"));

    // With the agreement unchecked no request is sent and exactly one warning toast appears.
    ui->cbAgreed->setChecked(false);
    ui->btnLogin1->click();
    EXPECT_TRUE(env.logic.calls.isEmpty());
    EXPECT_EQ(AccountDialogs::toasts(1, AgreeFirst, 2000), 1);

    ui->cbAgreed->setChecked(true);
    // On the password tab the account and password go out untrimmed and the code is empty even
    // though leCode holds text.
    ui->btnLogin1->click();
    ASSERT_EQ(env.logic.calls.size(), 1);
    EXPECT_EQ(env.logic.calls[0].what, QStringLiteral("login"));
    EXPECT_EQ(env.logic.calls[0].account, QStringLiteral(" 138 "));
    EXPECT_EQ(env.logic.calls[0].password, QStringLiteral(" Secret "));
    EXPECT_EQ(env.logic.calls[0].code, QString());

    // The code tab: the account of that tab, the code, and no password.
    ui->tabWidget->setCurrentIndex(1);
    // Clearing the code shows the code tab sends the code field as it is; the account still reads
    // " 138 " because the two account fields mirror each other.
    ui->leCode->clear();
    ui->btnLogin1->click();
    ASSERT_EQ(env.logic.calls.size(), 2);
    EXPECT_EQ(env.logic.calls[1].account, QStringLiteral(" 138 "));
    EXPECT_EQ(env.logic.calls[1].password, QString());
    EXPECT_EQ(env.logic.calls[1].code, QString());
}

// A failed reply toasts the reply text and keeps the dialog and its input; only a status-0 reply
// toasts success and accepts the dialog.
TEST(LoginDialog, LoginOutcomesToastAndOnlySuccessAccepts) {
    AccountDialogs env;
    LoginDialog dialog;
    dialog.show();
    dialog.form()->leUserName1->setText(QStringLiteral("138"));
    dialog.form()->lePassword->setText(QStringLiteral("pw"));
    dialog.form()->btnLogin1->click();
    env.logic.answer(QStringLiteral("登录失败: wrong"), 1);
    EXPECT_EQ(AccountDialogs::toasts(2, QStringLiteral("登录失败: wrong"), 2000), 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.form()->leUserName1->text(), QStringLiteral("138"));

    dialog.form()->btnLogin1->click();
    env.logic.answer(QStringLiteral("登录成功!"), 0);
    EXPECT_EQ(AccountDialogs::toasts(0, QStringLiteral("登录成功"), 2000), 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The countdown text is worked out from env.now rather than from timer ticks, so advancing the
// fake clock drives it.
TEST(LoginDialog, CodeButtonCountsDownSixtySecondsAgainstTheClock) {
    AccountDialogs env;
    LoginDialog dialog;
    QPushButton* button = dialog.form()->btnGetCode;
    dialog.form()->leUserName2->setText(QStringLiteral("a@b.c"));

    button->click();
    ASSERT_EQ(env.logic.calls.size(), 1);
    EXPECT_EQ(env.logic.calls[0].what, QStringLiteral("code"));
    // A code request from the login dialog is flagged as not for a new account.
    EXPECT_FALSE(env.logic.calls[0].newAccount);
    EXPECT_EQ(env.logic.calls[0].account, QStringLiteral("a@b.c"));
    // A non-zero status toasts the reply and leaves the button usable with the timer stopped.
    env.logic.answer(QStringLiteral("busy"), 5);
    EXPECT_EQ(AccountDialogs::toasts(1, QStringLiteral("busy"), 2000), 1);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(dialog.codeTimer.isActive());

    button->click();
    env.logic.answer(QStringLiteral("验证码邮件已发出!"), 0);
    EXPECT_EQ(AccountDialogs::toasts(0, QStringLiteral("验证码邮件已发出!"), 2000), 1);
    // After success the button is disabled but keeps its label until the first 500 ms tick
    // replaces it with the seconds left.
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("获取验证码"));
    EXPECT_EQ(dialog.codeTimer.interval(), 500);
    EXPECT_TRUE(waitUntil([&] { return button->text() == QStringLiteral("60s"); }));
    // Remaining seconds are 60 minus elapsed: 59 elapsed shows "1s", and 60 elapsed re-enables the
    // button, restores its label and stops the timer.
    env.now = env.now.addSecs(59);
    EXPECT_TRUE(waitUntil([&] { return button->text() == QStringLiteral("1s"); }));
    EXPECT_FALSE(button->isEnabled());
    env.now = env.now.addSecs(1);
    EXPECT_TRUE(waitUntil([&] { return button->isEnabled(); }));
    EXPECT_EQ(button->text(), QStringLiteral("获取验证码"));
    EXPECT_FALSE(dialog.codeTimer.isActive());
}

// The forgot-password link hides the login and opens a RegisterDialog in reset mode, parented to
// the login's owner and carrying the account; the register link adds a second, non-reset one, and
// the owner deletes all of them.
TEST(LoginDialog, ForgotPasswordLinkCarriesTheAccountIntoAResetDialog) {
    AccountDialogs env;
    QWidget owner;
    auto* dialog = new LoginDialog(&owner);
    dialog->show();
    dialog->form()->leUserName1->setText(QStringLiteral("138"));
    dialog->form()->tabWidget->setCurrentIndex(1);
    QTest::mouseClick(dialog->form()->lbToForgetPwd, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    auto* reset = owner.findChild<RegisterDialog*>();
    ASSERT_NE(reset, nullptr);
    EXPECT_TRUE(reset->isVisible());
    EXPECT_TRUE(reset->isResetMode());
    EXPECT_EQ(reset->form()->leUserName->text(), QStringLiteral("138"));

    QTest::mouseClick(dialog->form()->lbToRegister, Qt::LeftButton);
    QList<RegisterDialog*> made = owner.findChildren<RegisterDialog*>();
    ASSERT_EQ(made.size(), 2);
    EXPECT_FALSE(made.last()->isResetMode());
}

TEST(LoginDialog, AgreementLinksOnlyOnAnHttpOrHttpsBase) {
    struct Case {
        const char* base;
        const char* policyHref; // null: no links
    };
    // Only http and https bases give links; the page name is joined to the base with a single
    // slash whether or not the base ends in one.
    const Case cases[] = {
        {"", nullptr},
        {"ftp://policy.example", nullptr},
        {"javascript:alert(1)", nullptr},
        {"https://policy.example/", "https://policy.example/user-policy.html"},
        {"http://policy.example:8080", "http://policy.example:8080/user-policy.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        AccountDialogs env;
        setPolicyBase(QString::fromUtf8(c.base));
        LoginDialog login;
        RegisterDialog reg(false);
        const QString text = login.form()->lbAgreement->text();
        // The login and register dialogs build the same agreement text from the same base.
        EXPECT_EQ(reg.form()->lbAgreement->text(), text);
        EXPECT_TRUE(text.startsWith(QStringLiteral("登录后代表您已同意")));
        EXPECT_TRUE(text.contains(QStringLiteral("《用户协议》")));
        EXPECT_TRUE(text.contains(QStringLiteral("《隐私政策》")));
        EXPECT_TRUE(login.form()->lbAgreement->openExternalLinks());
        if (c.policyHref) {
            EXPECT_TRUE(text.contains(QStringLiteral("href='%1'").arg(c.policyHref)));
            EXPECT_TRUE(text.contains(QStringLiteral("/privacy-agreement.html'")));
            EXPECT_TRUE(text.contains(QStringLiteral("color: #6092FF; text-decoration: none")));
            EXPECT_TRUE(
                LogCapture::instance().matching(QStringLiteral("agreement links")).isEmpty());
        } else {
            EXPECT_FALSE(text.contains(QStringLiteral("<a")));
            // One warning per dialog built.
            EXPECT_EQ(LogCapture::instance().matching(QStringLiteral("agreement links")).size(), 2);
        }
    }
    setPolicyBase(QString());
}

// Deleting the dialog before its reply arrives means the reply shows no toast.
TEST(LoginDialog, ReplyAfterTheDialogIsGoneDoesNothing) {
    AccountDialogs env;
    auto* dialog = new LoginDialog;
    dialog->form()->leUserName1->setText(QStringLiteral("138"));
    dialog->form()->lePassword->setText(QStringLiteral("pw"));
    dialog->form()->btnLogin1->click();
    delete dialog;
    env.logic.answer(QStringLiteral("登录成功!"), 0);
    EXPECT_EQ(AccountDialogs::toasts(0, QStringLiteral("登录成功"), 2000), 0);
}

// ---- register ----

TEST(RegisterDialog, SubmitChecksRunInOrderAndOnlyValidInputIsSent) {
    // Checks run in order, user name, first password, second password, exact case-sensitive match
    // and then the agreement, and only the first failing one toasts; valid input is sent with its
    // spaces kept.
    struct Case {
        const char* name;
        const char* user;
        const char* password1;
        const char* password2;
        bool agreed;
        const char* warning; // null: sent
    };
    const Case cases[] = {
        {"no user", "", "", "", false, "用户名不能为空!"},
        {"no first password", "u", "", "abc", true, "密码不能为空!"},
        {"no second password", "u", "abc", "", true, "密码不能为空!"},
        {"case differs", "u", "Abc", "abc", true, "两次密码不一致, 请确认后再次输入!"},
        {"not agreed", "u", "abc", "abc", false, "请同意用户协议和隐私协议!"},
        {"sent as typed", " u ", " abc", " abc", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountDialogs env;
        RegisterDialog dialog(false);
        RegisterForm* ui = dialog.form();
        ui->leUserName->setText(QString::fromUtf8(c.user));
        ui->lePassword1->setText(QString::fromUtf8(c.password1));
        ui->lePassword2->setText(QString::fromUtf8(c.password2));
        ui->cbAgreed->setChecked(c.agreed);
        ui->btnLogin->click();
        if (c.warning) {
            EXPECT_TRUE(env.logic.calls.isEmpty());
            EXPECT_EQ(AccountDialogs::toasts(1, QString::fromUtf8(c.warning), 2000), 1);
            // A total toast count of one proves no later check also warned.
            EXPECT_EQ(testsupport::ToastRecorder::instance().count(), 1);
        } else {
            ASSERT_EQ(env.logic.calls.size(), 1);
            EXPECT_EQ(env.logic.calls[0].what, QStringLiteral("register"));
            EXPECT_EQ(env.logic.calls[0].account, QStringLiteral(" u "));
            EXPECT_EQ(env.logic.calls[0].password, QStringLiteral(" abc"));
            EXPECT_EQ(env.logic.calls[0].code, QString());
        }
    }
}

// Reset mode hides the agreement, so an unchecked box does not block the request, and it sends an
// empty code; its back button names the login form.
TEST(RegisterDialog, ResetModeHidesTheAgreementAndSendsAnEmptyCode) {
    AccountDialogs env;
    RegisterDialog dialog(true);
    dialog.show();
    RegisterForm* ui = dialog.form();
    EXPECT_FALSE(ui->fmAgreement->isVisible());
    EXPECT_FALSE(ui->lineFrame->isVisible());
    EXPECT_EQ(ui->btnLogin->text(), QStringLiteral("找回密码"));
    EXPECT_EQ(ui->btnGoToLogin->property("form").toString(), QStringLiteral("login"));
    ui->cbAgreed->setChecked(false);
    ui->leUserName->setText(QStringLiteral("a@b.c"));
    ui->lePassword1->setText(QStringLiteral("x"));
    ui->lePassword2->setText(QStringLiteral("x"));
    ui->btnLogin->click();
    ASSERT_EQ(env.logic.calls.size(), 1);
    EXPECT_EQ(env.logic.calls[0].what, QStringLiteral("reset"));
    EXPECT_EQ(env.logic.calls[0].code, QString());

    // Code requests are flagged for a new account only when registering, not in reset mode.
    ui->btnGetCode->click();
    ASSERT_EQ(env.logic.calls.size(), 2);
    EXPECT_FALSE(env.logic.calls[1].newAccount);
    RegisterDialog registering(false);
    registering.form()->btnGetCode->click();
    ASSERT_EQ(env.logic.calls.size(), 3);
    EXPECT_TRUE(env.logic.calls[2].newAccount);
    // A successful code reply disables the registering dialog's button and starts its countdown
    // timer.
    env.logic.answer(QStringLiteral("验证码短信已发出!"), 0);
    EXPECT_FALSE(registering.form()->btnGetCode->isEnabled());
    EXPECT_TRUE(registering.codeTimer.isActive());
}

// A failed registration toasts the reply and stays open; success toasts, accepts, hides and opens
// no login dialog.
TEST(RegisterDialog, RegistrationOutcomes) {
    AccountDialogs env;
    RegisterDialog dialog(false);
    dialog.show();
    dialog.form()->leUserName->setText(QStringLiteral("u"));
    dialog.form()->lePassword1->setText(QStringLiteral("p"));
    dialog.form()->lePassword2->setText(QStringLiteral("p"));
    dialog.form()->btnLogin->click();
    env.logic.answer(QStringLiteral("注册失败: taken"), 1);
    EXPECT_EQ(AccountDialogs::toasts(2, QStringLiteral("注册失败: taken"), 2000), 1);
    EXPECT_TRUE(dialog.isVisible());
    dialog.form()->btnLogin->click();
    env.logic.answer(QStringLiteral("注册成功!"), 0);
    EXPECT_EQ(AccountDialogs::toasts(0, QStringLiteral("注册成功"), 2000), 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(AccountDialogs::shown<LoginDialog>().isEmpty());
}

// After a successful reset the toast appears at once, but the hide, accept and login dialog
// parented to the main window set in AppHelper come only after a delay; the main window is cleared
// at the end for later tests.
TEST(RegisterDialog, ResetSuccessShowsTheLoginOverTheMainWindowASecondLater) {
    AccountDialogs env;
    QWidget mainWindow;
    AppHelper::instance()->setMainWindow(&mainWindow);
    RegisterDialog dialog(true);
    dialog.show();
    dialog.form()->leUserName->setText(QStringLiteral("138"));
    dialog.form()->lePassword1->setText(QStringLiteral("p"));
    dialog.form()->lePassword2->setText(QStringLiteral("p"));
    dialog.form()->btnLogin->click();
    env.logic.answer(QStringLiteral("密码重置成功!"), 0);
    EXPECT_EQ(AccountDialogs::toasts(0, QStringLiteral("重置成功, 返回登录页面登录!"), 1000), 1);
    // Nothing before the delay has run.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(AccountDialogs::shown<LoginDialog>().isEmpty());
    EXPECT_TRUE(waitUntil([] { return !AccountDialogs::shown<LoginDialog>().isEmpty(); }));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(AccountDialogs::shown<LoginDialog>().first()->parentWidget(), &mainWindow);
    AppHelper::instance()->setMainWindow(nullptr);
}

// Going back shows a parentless login dialog at once, while the register dialog still exists until
// its deferred deletion runs.
TEST(RegisterDialog, BackShowsTheLoginAtOnceAndDeletesItselfSoon) {
    AccountDialogs env;
    QPointer<QObject> dialog = new RegisterDialog(false);
    auto* reg = static_cast<RegisterDialog*>(dialog.data());
    reg->show();
    reg->form()->btnGoToLogin->click();
    QList<LoginDialog*> logins = AccountDialogs::shown<LoginDialog>();
    ASSERT_EQ(logins.size(), 1);
    EXPECT_EQ(logins.first()->parentWidget(), nullptr);
    EXPECT_FALSE(dialog.isNull());
    EXPECT_TRUE(goneAfterDeferredDeletes(dialog));
}

// A register request still pending when the dialog goes back and is deleted produces no toast when
// answered; toasts are cleared after the deletion so only the reply's own toasts are counted.
TEST(RegisterDialog, ReplyAfterBackDoesNothing) {
    AccountDialogs env;
    QPointer<QObject> dialog = new RegisterDialog(false);
    auto* reg = static_cast<RegisterDialog*>(dialog.data());
    reg->form()->leUserName->setText(QStringLiteral("u"));
    reg->form()->lePassword1->setText(QStringLiteral("p"));
    reg->form()->lePassword2->setText(QStringLiteral("p"));
    reg->form()->btnLogin->click();
    ASSERT_EQ(env.logic.calls.size(), 1);
    reg->form()->btnGoToLogin->click();
    ASSERT_TRUE(goneAfterDeferredDeletes(dialog));
    testsupport::ToastRecorder::instance().clear();
    env.logic.answer(QStringLiteral("注册成功!"), 0);
    EXPECT_EQ(testsupport::ToastRecorder::instance().count(), 0);
}

} // namespace
