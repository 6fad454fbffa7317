/*
 * Builds the register dialog top to bottom in one vertical layout. The object names matter because
 * connectSlotsByName binds RegisterDialog's on_<name>_clicked slots to them. The "or" line and the
 * outside-account row come from LoginForm's shared builders.
 */
#include "form/dialog/RegisterForm.h"

#include "form/dialog/LoginForm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
// Looks strings up under the "RegisterDialog" context, so the form shares the dialog's
// translations.
QString tr(const char* text) {
    return QCoreApplication::translate("RegisterDialog", text);
}

QLineEdit* edit(QWidget* parent, const char* name, const char* placeholder,
                QLineEdit::EchoMode echo) {
    // The parent owns the edit. Every edit gets a clear button and a translated placeholder.
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setEchoMode(echo);
    e->setClearButtonEnabled(true);
    e->setPlaceholderText(tr(placeholder));
    return e;
}
} // namespace

void RegisterForm::setupUi(QDialog* dialog) {
    // A name the caller already set is kept; only an unnamed dialog gets "RegisterDialog".
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("RegisterDialog"));
    dialog->resize(450, 441);
    dialog->setModal(true);
    auto* main = new QVBoxLayout(dialog);
    main->setObjectName(QStringLiteral("verticalLayout_2"));
    main->setSpacing(0);
    main->setContentsMargins(30, 30, 30, 20);

    leUserName = edit(dialog, "leUserName", "请输入手机号或者邮箱", QLineEdit::Normal);
    main->addWidget(leUserName);

    fmGetCode = new QFrame(dialog);
    fmGetCode->setObjectName(QStringLiteral("fmGetCode"));
    fmGetCode->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fmGetCode->setMinimumSize(0, 0);
    fmGetCode->setFrameShadow(QFrame::Plain);
    fmGetCode->setLineWidth(0);
    auto* codeRow = new QHBoxLayout(fmGetCode);
    codeRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    codeRow->setSpacing(0);
    codeRow->setContentsMargins(0, 0, 0, 0);
    // PasswordEchoOnEdit shows the text while typing and masks it once focus leaves.
    leCode = edit(fmGetCode, "leCode", "请输入验证码", QLineEdit::PasswordEchoOnEdit);
    leCode->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    leCode->setMinimumSize(0, 0);
    // Keeps input methods from predicting or capitalizing the code.
    leCode->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                Qt::ImhNoAutoUppercase);
    btnGetCode = new QPushButton(tr("获取验证码"), fmGetCode);
    btnGetCode->setObjectName(QStringLiteral("btnGetCode"));
    btnGetCode->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    btnGetCode->setMinimumSize(0, 0);
    codeRow->addWidget(leCode);
    codeRow->addWidget(btnGetCode);
    main->addWidget(fmGetCode);

    lePassword1 = edit(dialog, "lePassword1", "请输入您的密码", QLineEdit::PasswordEchoOnEdit);
    lePassword2 = edit(dialog, "lePassword2", "请再次输入您的密码", QLineEdit::PasswordEchoOnEdit);
    main->addWidget(lePassword1);
    main->addWidget(lePassword2);

    btnLogin = new QPushButton(tr("注册"), dialog);
    btnLogin->setObjectName(QStringLiteral("btnLogin"));
    main->addWidget(btnLogin);
    btnGoToLogin = new QPushButton(tr("返回"), dialog);
    btnGoToLogin->setObjectName(QStringLiteral("btnGoToLogin"));
    btnGoToLogin->setProperty("form", QStringLiteral("login"));
    main->addWidget(btnGoToLogin);

    fmAgreement = new QFrame(dialog);
    fmAgreement->setObjectName(QStringLiteral("fmAgreement"));
    fmAgreement->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* agreement = new QHBoxLayout(fmAgreement);
    agreement->setObjectName(QStringLiteral("htlAgreement"));
    agreement->setSpacing(0);
    agreement->setContentsMargins(0, 0, 0, 0);
    cbAgreed = new QCheckBox(fmAgreement);
    cbAgreed->setObjectName(QStringLiteral("cbAgreed"));
    cbAgreed->setFixedWidth(16);
    // Checked by default, so registration passes the agreement check unless the user clears the
    // box.
    cbAgreed->setChecked(true);
    lbAgreement = new QLabel(fmAgreement);
    lbAgreement->setObjectName(QStringLiteral("lbAgreement"));
    agreement->addWidget(cbAgreed);
    agreement->addWidget(lbAgreement);
    main->addWidget(fmAgreement);

    // The builder writes the separator's label into lbOr through the reference.
    lineFrame = LoginForm::buildOrLine(dialog, lbOr);
    main->addWidget(lineFrame);
    thirdPartyWidget = LoginForm::buildThirdParty(dialog, btnLoginWeixin, btnLoginDouyin);
    main->addWidget(thirdPartyWidget);
    // The trailing spacer pushes all rows to the top when the dialog grows.
    main->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    dialog->setWindowTitle(QString());
    // Must come after every named child exists, or that child's slot stays unbound.
    QMetaObject::connectSlotsByName(dialog);
}
