#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

/// Shows a device's serial number and combined code, each with a copy button; closing only
/// hides it.
class DeviceInfoShowDialog : public QDialog {
    Q_OBJECT
public:
    explicit DeviceInfoShowDialog(QWidget* parent = nullptr);
    ~DeviceInfoShowDialog() override;

    void setDeviceSn(const QString& title, const QString& value);
    void setDeviceCode(const QString& title, const QString& value);

    QPushButton* copyButton() const { return copyBtn; }
    QPushButton* codeCopyButton() const { return copyBtn_code; }

public slots:
    void onCopyClicked();
    void onCodeCopyClicked();

    /// Hides like the close button: Esc, accept and reject never destroy the dialog.
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* titleLabel = nullptr;
    QLabel* ItemLabel = nullptr;
    QPushButton* copyBtn = nullptr;
    QLabel* titleLabel_code = nullptr;
    QLabel* ItemLabel_code = nullptr;
    QPushButton* copyBtn_code = nullptr;
};
