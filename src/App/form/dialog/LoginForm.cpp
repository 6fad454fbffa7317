/*
 * Builds the login dialog's widget tree by hand and keeps pointers to the widgets the dialog
 * drives. From top to bottom, setupUi lays out a fixed-height box with two tabs: account and
 * password, then account, code and a get-code button. Below come the register and forgot-password
 * links, the login button, an agreement row whose box starts checked, the "or" divider and the
 * third-party buttons, then a bottom spacer. It ends by selecting the password tab and connecting
 * the dialog's on_<object>_<signal> slots by name, so it must run after every widget has its
 * object name.
 */
#include "form/dialog/LoginForm.h"

#include "qui/control/ClickableLabel.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Translates in the "LoginDialog" context, the same context LoginDialog's own tr() uses.
QString tr(const char* text) {
    return QCoreApplication::translate("LoginDialog", text);
}

// Every field gets a clear button and a translated placeholder; the echo mode defaults to normal
// text.
QLineEdit* edit(QWidget* parent, const char* name, const char* placeholder,
                QLineEdit::EchoMode echo = QLineEdit::Normal) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setEchoMode(echo);
    e->setClearButtonEnabled(true);
    e->setPlaceholderText(tr(placeholder));
    return e;
}

QFrame* hLine(QWidget* parent, const char* name) {
    auto* line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A vertical layout installed on parent, with no spacing and no margins.
QVBoxLayout* tightBox(QWidget* parent, const char* name) {
    auto* box = new QVBoxLayout(parent);
    box->setObjectName(QLatin1String(name));
    box->setSpacing(0);
    box->setContentsMargins(0, 0, 0, 0);
    return box;
}
} // namespace

// Returns the divider frame and hands back its label through lbOr.
QFrame* LoginForm::buildOrLine(QWidget* parent, QLabel*& lbOr) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("lineFrame"));
    auto* row = new QHBoxLayout(frame);
    row->setObjectName(QStringLiteral("horizontalLayout_4"));
    row->setSpacing(0);
    const QMargins m = row->contentsMargins();
    row->setContentsMargins(1, 9, 1, m.bottom());
    row->addWidget(hLine(frame, "line1"));
    lbOr = new QLabel(QCoreApplication::translate("LoginDialog", "或者"), frame);
    lbOr->setObjectName(QStringLiteral("lbOr"));
    // The 50-pixel label sits between the two sunken lines, which share the remaining width.
    lbOr->setFixedWidth(50);
    lbOr->setAlignment(Qt::AlignCenter);
    row->addWidget(lbOr);
    row->addWidget(hLine(frame, "line2"));
    return frame;
}

// Returns the container widget and hands back both buttons through the reference parameters.
QWidget* LoginForm::buildThirdParty(QWidget* parent, QPushButton*& weixin, QPushButton*& douyin) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("thirdPartyWidget"));
    widget->setMinimumHeight(150);
    auto* grid = new QGridLayout(widget);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout_5"));
    row->setSpacing(0);
    weixin = new QPushButton(QCoreApplication::translate("LoginDialog", "微信"), widget);
    weixin->setObjectName(QStringLiteral("btnLoginWeixin"));
    douyin = new QPushButton(QCoreApplication::translate("LoginDialog", "抖音"), widget);
    douyin->setObjectName(QStringLiteral("btnLoginDouyin"));
    for (QPushButton* b : {weixin, douyin}) {
        b->setMinimumSize(100, 100);
        b->setMaximumSize(60, 60);
        row->addWidget(b);
    }
    grid->addLayout(row, 0, 0);
    return widget;
}

void LoginForm::setupUi(QDialog* dialog) {
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("LoginDialog"));
    dialog->resize(441, 492);
    dialog->setModal(true);
    auto* main = new QVBoxLayout(dialog);
    main->setObjectName(QStringLiteral("verticalLayout_2"));
    main->setSpacing(0);
    main->setContentsMargins(30, 10, 30, 20);

    tabWidget = new QTabWidget(dialog);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    tabWidget->setEnabled(true);
    tabWidget->setMinimumHeight(150);
    // Equal minimum and maximum fix the tab box at 150 pixels high.
    tabWidget->setMaximumHeight(150);
    tabWidget->setAutoFillBackground(true);
    tabWidget->setStyleSheet(QStringLiteral("QTabBar::tab{width: 120px;}"));

    // Created without a parent; addTab reparents the page into the tab widget.
    tab1 = new QWidget;
    tab1->setObjectName(QStringLiteral("tab1"));
    auto* tab1Outer = tightBox(tab1, "verticalLayout_3");
    auto* tab1Box = new QVBoxLayout;
    tab1Box->setObjectName(QStringLiteral("verticalLayout"));
    tab1Box->setSpacing(0);
    tab1Box->setContentsMargins(0, 0, 0, 0);
    tab1Outer->addLayout(tab1Box);
    leUserName1 = edit(tab1, "leUserName1", "请输入手机号或者邮箱");
    leUserName1->setInputMask(QString());
    // PasswordEchoOnEdit shows characters while the field is being edited and masks them once it
    // loses focus.
    lePassword = edit(tab1, "lePassword", "请输入密码", QLineEdit::PasswordEchoOnEdit);
    tab1Box->addWidget(leUserName1);
    tab1Box->addWidget(lePassword);
    tab1Box->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    tabWidget->addTab(tab1, tr("密码登录"));

    tab2 = new QWidget;
    tab2->setObjectName(QStringLiteral("tab2"));
    auto* tab2Outer = tightBox(tab2, "verticalLayout_4");
    auto* tab2Box = new QVBoxLayout;
    tab2Box->setObjectName(QStringLiteral("verticalLayout_t2"));
    tab2Box->setSpacing(0);
    tab2Box->setContentsMargins(0, 0, 0, 0);
    tab2Outer->addLayout(tab2Box);
    leUserName2 = edit(tab2, "leUserName2", "请输入手机号或者邮箱");
    tab2Box->addWidget(leUserName2);
    auto* codeRow = new QHBoxLayout;
    codeRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    codeRow->setSpacing(0);
    const QMargins m = codeRow->contentsMargins();
    // Top and right margins are zero, so the get-code button sits flush with the field's right
    // edge.
    codeRow->setContentsMargins(m.left(), 0, 0, m.bottom());
    leCode = edit(tab2, "leCode", "请输入验证码", QLineEdit::PasswordEchoOnEdit);
    btnGetCode = new QPushButton(tr("获取验证码"), tab2);
    btnGetCode->setObjectName(QStringLiteral("btnGetCode"));
    btnGetCode->setMinimumSize(0, 0);
    btnGetCode->setIconSize(QSize(0, 0));
    codeRow->addWidget(leCode);
    codeRow->addWidget(btnGetCode);
    tab2Box->addLayout(codeRow);
    tab2Box->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    tabWidget->addTab(tab2, tr("验证码登录"));
    main->addWidget(tabWidget);

    auto* links = new QHBoxLayout;
    links->setObjectName(QStringLiteral("horizontalLayout2"));
    const QMargins lm = links->contentsMargins();
    links->setContentsMargins(10, lm.top(), 10, 10);
    lbToRegister = new ClickableLabel(dialog);
    lbToRegister->setObjectName(QStringLiteral("lbToRegister"));
    // The anchor has no href, so clicks reach LoginDialog through ClickableLabel::clicked rather
    // than as a link.
    lbToRegister->setText(tr("<a style=' text-decoration: none'>注册</a>"));
    lbToForgetPwd = new ClickableLabel(dialog);
    lbToForgetPwd->setObjectName(QStringLiteral("lbToForgetPwd"));
    lbToForgetPwd->setText(tr("<a style=' text-decoration: none'>忘记密码?</a>"));
    links->addWidget(lbToRegister);
    links->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    links->addWidget(lbToForgetPwd);
    main->addLayout(links);

    btnLogin1 = new QPushButton(tr("登录"), dialog);
    btnLogin1->setObjectName(QStringLiteral("btnLogin1"));
    main->addWidget(btnLogin1);

    auto* agreement = new QHBoxLayout;
    agreement->setObjectName(QStringLiteral("htlAgreement"));
    agreement->setSpacing(0);
    const QMargins am = agreement->contentsMargins();
    agreement->setContentsMargins(am.left(), 10, am.right(), am.bottom());
    cbAgreed = new QCheckBox(dialog);
    cbAgreed->setObjectName(QStringLiteral("cbAgreed"));
    cbAgreed->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    cbAgreed->setMinimumSize(16, 16);
    cbAgreed->setMaximumWidth(16);
    // Starts checked; LoginDialog refuses to log in while the box is unchecked.
    cbAgreed->setChecked(true);
    lbAgreement = new QLabel(dialog);
    lbAgreement->setObjectName(QStringLiteral("lbAgreement"));
    lbAgreement->setMinimumHeight(20);
    lbAgreement->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    agreement->addWidget(cbAgreed);
    agreement->addWidget(lbAgreement);
    main->addLayout(agreement);

    // Built even though LoginDialog hides both this divider and the third-party widget right after
    // setupUi.
    lineFrame = buildOrLine(dialog, lbOr);
    main->addWidget(lineFrame);
    thirdPartyWidget = buildThirdParty(dialog, btnLoginWeixin, btnLoginDouyin);
    main->addWidget(thirdPartyWidget);
    main->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    dialog->setWindowTitle(QString());
    // Index 0 is the password tab, which LoginDialog's login handler reads as the password case.
    tabWidget->setCurrentIndex(0);
    // Must come last: it finds children by object name, so LoginDialog's on_btnLogin1_clicked,
    // on_btnGetCode_clicked and both on_leUserName*_textChanged slots attach only to widgets
    // already named above.
    QMetaObject::connectSlotsByName(dialog);
}
