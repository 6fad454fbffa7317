#pragma once

#include <QDialog>

#include <functional>

/// Two developer buttons that test the error-event statistics and the crash handler.
class TesterSentryDialog : public QDialog {
    Q_OBJECT
public:
    explicit TesterSentryDialog(QWidget* parent = nullptr);
    ~TesterSentryDialog() override;

    /// What the crash test does once confirmed: raise SIGSEGV for the crash handler. Tests put
    /// a recorder in place; an empty function restores the signal.
    static void setCrashAction(std::function<void()> action);

public slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
};
