#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QTimer>

#include <memory>

class LoginForm;

/// Signs the user in with an account and a password or a one-time code, and leads to the
/// register and password-reset dialogs.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(QWidget* parent = nullptr);
    ~LoginDialog() override;

    LoginForm* form() const { return ui.get(); }

    /// Ticks the code-resend countdown.
    QTimer codeTimer;
    /// When the last code request succeeded; invalid before.
    QDateTime codeSentAt;

public slots:
    void on_btnLogin1_clicked(bool checked);
    void on_btnGetCode_clicked(bool checked);
    void on_leUserName1_textChanged(const QString& text);
    void on_leUserName2_textChanged(const QString& text);

private:
    void openRegister();
    void openPasswordReset();

    std::unique_ptr<LoginForm> ui;
};
