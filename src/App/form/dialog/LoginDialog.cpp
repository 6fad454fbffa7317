/*
 * Builds its widgets through LoginForm, takes the blank ContainerDialog frame and hides the unused
 * third-party row. Login sends either the password tab's fields or the code tab's fields,
 * whichever tab is current, to the account logic. The callbacks hold a QPointer, so a reply that
 * arrives after the dialog is gone is dropped. The two account fields mirror each other, and the
 * register and reset links open a RegisterDialog under the same parent and close this dialog.
 */
#include "form/dialog/LoginDialog.h"

#include "RunEnv.h"
#include "form/dialog/AccountDialogSupport.h"
#include "form/dialog/ContainerDialog.h"
#include "form/dialog/LoginForm.h"
#include "form/dialog/RegisterDialog.h"
#include "logic/businessLogic/login/ILoginBL.h"
#include "qui/Toast.h"
#include "qui/control/ClickableLabel.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

LoginDialog::LoginDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<LoginForm>()) {
    codeTimer.stop();
    ui->setupUi(this);
    // Must follow setupUi, which sets an empty title that blankTitle then replaces.
    ContainerDialog::blankTitle(this);
    // The outside-account login has no handlers: the row is never shown.
    ui->lineFrame->hide();
    ui->thirdPartyWidget->hide();
    connect(ui->lbToRegister, &ClickableLabel::clicked, this, &LoginDialog::openRegister,
            Qt::DirectConnection);
    connect(ui->lbToForgetPwd, &ClickableLabel::clicked, this, &LoginDialog::openPasswordReset,
            Qt::DirectConnection);
    ui->lbAgreement->setOpenExternalLinks(true);
    ui->lbAgreement->setText(AccountDialogSupport::agreementText());
    connect(&codeTimer, &QTimer::timeout, this,
            [this] { AccountDialogSupport::countdownTick(ui->btnGetCode, codeTimer, codeSentAt); });
}

LoginDialog::~LoginDialog() = default;

void LoginDialog::on_leUserName1_textChanged(const QString& text) {
    // The mirrored setText fires the other field's handler, which writes back the same text;
    // QLineEdit emits nothing for unchanged text, so the echo stops after one round.
    ui->leUserName2->setText(text);
}

void LoginDialog::on_leUserName2_textChanged(const QString& text) {
    ui->leUserName1->setText(text);
}

void LoginDialog::on_btnGetCode_clicked(bool) {
    QPointer<LoginDialog> self(this);
    AccountDialogSupport::accountLogic()->sendVerifyCode(
        false, ui->leUserName2->text(), [self](const QString& message, int code) {
            if (self)
                AccountDialogSupport::codeAnswered(message, code, self->ui->btnGetCode,
                                                   self->codeTimer, self->codeSentAt);
        });
}

void LoginDialog::on_btnLogin1_clicked(bool) {
    if (!ui->cbAgreed->isChecked()) {
        Toast::instance()->show(1, TNotify::tr("请同意用户协议和隐私协议!"), 2000);
        return;
    }
    // LoginForm::setupUi adds the password tab first and the code tab second; the credential of
    // the tab not in use is sent empty.
    const bool passwordTab = ui->tabWidget->currentIndex() == 0;
    const QString account = passwordTab ? ui->leUserName1->text() : ui->leUserName2->text();
    const QString password = passwordTab ? ui->lePassword->text() : QString();
    const QString code = passwordTab ? QString() : ui->leCode->text();
    QPointer<LoginDialog> self(this);
    AccountDialogSupport::accountLogic()->login(
        account, password, code, [self](const QString& message, int result) {
            if (!self)
                return;
            // Any nonzero result is a failure: its message is toasted and the dialog stays open
            // for another try.
            if (result != 0) {
                Toast::instance()->show(2, message, 2000);
                return;
            }
            Toast::instance()->show(0, TNotify::tr("登录成功"), 2000);
            self->accept();
        });
}

void LoginDialog::openRegister() {
    // The new dialog takes this dialog's parent, so it stays alive after this one closes.
    auto* dialog = new RegisterDialog(false, parentWidget());
    dialog->show();
    close();
}

void LoginDialog::openPasswordReset() {
    auto* dialog = new RegisterDialog(true, parentWidget());
    // Starts the reset with the account typed on the password tab.
    dialog->setUserName(ui->leUserName1->text());
    dialog->show();
    close();
}
