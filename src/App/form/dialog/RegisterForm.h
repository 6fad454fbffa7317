#pragma once

class QCheckBox;
class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

/// The register dialog's widgets: account, code row, the two passwords, submit and back
/// buttons, agreement line and the unused row of outside-account buttons.
class RegisterForm {
public:
    /// Builds the widgets on the dialog and connects its slots by object name.
    void setupUi(QDialog* dialog);

    QLineEdit* leUserName = nullptr;
    QFrame* fmGetCode = nullptr;
    QLineEdit* leCode = nullptr;
    QPushButton* btnGetCode = nullptr;
    QLineEdit* lePassword1 = nullptr;
    QLineEdit* lePassword2 = nullptr;
    QPushButton* btnLogin = nullptr;
    QPushButton* btnGoToLogin = nullptr;
    QFrame* fmAgreement = nullptr;
    QCheckBox* cbAgreed = nullptr;
    QLabel* lbAgreement = nullptr;
    QFrame* lineFrame = nullptr;
    QLabel* lbOr = nullptr;
    QWidget* thirdPartyWidget = nullptr;
    QPushButton* btnLoginWeixin = nullptr;
    QPushButton* btnLoginDouyin = nullptr;
};
