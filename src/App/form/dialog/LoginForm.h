#pragma once

class ClickableLabel;
class QCheckBox;
class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

/// The login dialog's widgets: password and code tabs, links, agreement line and the unused
/// row of outside-account buttons.
class LoginForm {
public:
    /// Builds the widgets on the dialog and connects its slots by object name.
    void setupUi(QDialog* dialog);

    /// The "or" separator frame ("lineFrame") the register form shares.
    static QFrame* buildOrLine(QWidget* parent, QLabel*& lbOr);
    /// The outside-account row ("thirdPartyWidget") the register form shares.
    static QWidget* buildThirdParty(QWidget* parent, QPushButton*& weixin, QPushButton*& douyin);

    QTabWidget* tabWidget = nullptr;
    QWidget* tab1 = nullptr;
    QLineEdit* leUserName1 = nullptr;
    QLineEdit* lePassword = nullptr;
    QWidget* tab2 = nullptr;
    QLineEdit* leUserName2 = nullptr;
    QLineEdit* leCode = nullptr;
    QPushButton* btnGetCode = nullptr;
    ClickableLabel* lbToRegister = nullptr;
    ClickableLabel* lbToForgetPwd = nullptr;
    QPushButton* btnLogin1 = nullptr;
    QCheckBox* cbAgreed = nullptr;
    QLabel* lbAgreement = nullptr;
    QFrame* lineFrame = nullptr;
    QLabel* lbOr = nullptr;
    QWidget* thirdPartyWidget = nullptr;
    QPushButton* btnLoginWeixin = nullptr;
    QPushButton* btnLoginDouyin = nullptr;
};
