#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QTimer>

#include <memory>

class RegisterForm;

/// Creates an account, or in reset mode sets a new password for one, from the account, a
/// one-time code and the password typed twice; leads back to the login dialog.
class RegisterDialog : public QDialog {
    Q_OBJECT
public:
    /// After a successful reset: how long the notice shows before the login dialog comes.
    static constexpr int ResetHandOverMs = 1000;
    /// After "back": how long this dialog stays before it goes.
    static constexpr int BackDelayMs = 50;

    RegisterDialog(bool resetMode, QWidget* parent = nullptr);
    ~RegisterDialog() override;

    void setUserName(const QString& text);
    RegisterForm* form() const { return ui.get(); }
    bool isResetMode() const { return resetMode; }

    QTimer codeTimer;
    QDateTime codeSentAt;

public slots:
    void on_btnGetCode_clicked(bool checked);
    void on_btnLogin_clicked(bool checked);
    void on_btnGoToLogin_clicked(bool checked);

private:
    void submitted(const QString& message, int code);

    std::unique_ptr<RegisterForm> ui;
    bool resetMode = false;
};
