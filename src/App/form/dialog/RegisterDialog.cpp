/*
 * Shows the register form; in reset mode it hides the agreement and relabels the submit button.
 * The code button asks the account logic for a one-time code, and AccountDialogSupport runs the
 * button's countdown on codeTimer and codeSentAt. Submit checks the typed fields and then calls
 * registerUser or resetPassword. Every answer callback holds a QPointer, so an answer that arrives
 * after the dialog is gone is dropped.
 */
#include "form/dialog/RegisterDialog.h"

#include "RunEnv.h"
#include "TUI.h"
#include "form/dialog/AccountDialogSupport.h"
#include "form/dialog/ContainerDialog.h"
#include "form/dialog/LoginDialog.h"
#include "form/dialog/RegisterForm.h"
#include "logic/businessLogic/login/ILoginBL.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

RegisterDialog::RegisterDialog(bool reset, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<RegisterForm>()), resetMode(reset) {
    ui->setupUi(this);
    ContainerDialog::blankTitle(this);
    ui->lbAgreement->setOpenExternalLinks(true);
    ui->lbAgreement->setText(AccountDialogSupport::agreementText());
    if (resetMode) {
        ui->fmAgreement->hide();
        ui->btnLogin->setText(TUI::tr("找回密码"));
    }
    // The outside-account login has no handlers: the row is never shown.
    ui->lineFrame->hide();
    ui->thirdPartyWidget->hide();
    connect(&codeTimer, &QTimer::timeout, this,
            [this] { AccountDialogSupport::countdownTick(ui->btnGetCode, codeTimer, codeSentAt); });
}

RegisterDialog::~RegisterDialog() = default;

void RegisterDialog::setUserName(const QString& text) {
    ui->leUserName->setText(text);
}

void RegisterDialog::on_btnGetCode_clicked(bool) {
    QPointer<RegisterDialog> self(this);
    AccountDialogSupport::accountLogic()->sendVerifyCode(
        !resetMode, ui->leUserName->text(), [self](const QString& message, int code) {
            if (self)
                AccountDialogSupport::codeAnswered(message, code, self->ui->btnGetCode,
                                                   self->codeTimer, self->codeSentAt);
        });
}

void RegisterDialog::on_btnLogin_clicked(bool) {
    const QString account = ui->leUserName->text();
    const QString password = ui->lePassword1->text();
    const QString repeated = ui->lePassword2->text();
    const QString code = ui->leCode->text();
    // Returning the warn call works because both the lambda and the slot return void. No request
    // is sent after a warning.
    auto warn = [](const char* text) { Toast::instance()->show(1, TNotify::tr(text), 2000); };
    if (account.isEmpty())
        return warn("用户名不能为空!");
    if (password.isEmpty() || repeated.isEmpty())
        return warn("密码不能为空!");
    if (password != repeated)
        return warn("两次密码不一致, 请确认后再次输入!");
    QPointer<RegisterDialog> self(this);
    auto done = [self](const QString& message, int result) {
        if (self)
            self->submitted(message, result);
    };
    // Reset mode skips the agreement check because its frame is hidden. The code field is not
    // checked here in either mode.
    if (resetMode) {
        AccountDialogSupport::accountLogic()->resetPassword(account, password, code, done);
        return;
    }
    if (!ui->cbAgreed->isChecked())
        return warn("请同意用户协议和隐私协议!");
    AccountDialogSupport::accountLogic()->registerUser(account, password, code, done);
}

void RegisterDialog::submitted(const QString& message, int code) {
    // 0 means success. Any other result shows the returned message as a type-2 toast.
    if (code != 0) {
        Toast::instance()->show(2, message, 2000);
        return;
    }
    if (!resetMode) {
        Toast::instance()->show(0, TNotify::tr("注册成功"), 2000);
        accept();
        return;
    }
    Toast::instance()->show(0, TNotify::tr("重置成功, 返回登录页面登录!"), 1000);
    // The dialog itself is the context object, so if it is destroyed within the delay the lambda
    // never runs. Otherwise it accepts and opens a new login dialog on the main window.
    QTimer::singleShot(ResetHandOverMs, this, [this] {
        accept();
        auto* login = new LoginDialog(qobject_cast<QWidget*>(AppHelper::instance()->mainWindow()));
        login->show();
    });
}

void RegisterDialog::on_btnGoToLogin_clicked(bool) {
    // The login dialog shows at once with no parent, and this dialog hides and deletes itself 50
    // ms later instead of returning a result.
    QTimer::singleShot(BackDelayMs, this, [this] {
        hide();
        deleteLater();
    });
    auto* login = new LoginDialog(nullptr);
    login->show();
}
