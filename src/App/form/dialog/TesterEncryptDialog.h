#pragma once

#include <QDialog>

class QLineEdit;
class QTextEdit;

/// Developer check of the program's configuration cipher: encrypts with a typed key to Base64
/// and decrypts Base64 back; the dialog holds no key of its own.
class TesterEncryptDialog : public QDialog {
    Q_OBJECT
public:
    explicit TesterEncryptDialog(QWidget* parent = nullptr);
    ~TesterEncryptDialog() override;

public slots:
    void on_pbDecrypt_clicked();
    void on_pbEncrypt_clicked();

private:
    QLineEdit* m_key = nullptr;
    QTextEdit* m_cipherText = nullptr;
    QTextEdit* m_plainText = nullptr;
};
