/*
 * A small fixed-position form for trying the app's AES helpers by hand. Encrypt reads the key and
 * plain text as UTF-8, passes them to aesEncrypt and shows the cipher as Base64; Decrypt takes the
 * reverse path. The key exists only in its line edit, and the widgets' object names let
 * connectSlotsByName link the two buttons to their slots.
 */
#include "form/dialog/TesterEncryptDialog.h"

#include "form/dialog/FixedPlace.h"
#include "util/QAESEncryption.h"

#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

TesterEncryptDialog::TesterEncryptDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TesterEncryptDialog"));
    resize(572, 395);
    setWindowTitle(tr("Dialog"));
    placeFixed<QLabel>(this, "label", QRect(30, 40, 53, 15))->setText(tr("Key"));
    m_key = placeFixed<QLineEdit>(this, "leKey", QRect(70, 40, 451, 21));
    placeFixed<QLabel>(this, "label_2", QRect(30, 70, 53, 15))->setText(tr("密文"));
    m_cipherText = placeFixed<QTextEdit>(this, "leCipherText", QRect(70, 70, 451, 81));
    placeFixed<QLabel>(this, "label_3", QRect(30, 190, 53, 15))->setText(tr("明文"));
    m_plainText = placeFixed<QTextEdit>(this, "lePlainText", QRect(70, 190, 451, 121));
    placeFixed<QPushButton>(this, "pbDecrypt", QRect(70, 340, 75, 31))->setText(tr("解密"));
    placeFixed<QPushButton>(this, "pbEncrypt", QRect(170, 340, 75, 31))->setText(tr("加密"));
    QMetaObject::connectSlotsByName(this);
}

TesterEncryptDialog::~TesterEncryptDialog() = default;

void TesterEncryptDialog::on_pbEncrypt_clicked() {
    const QByteArray key = m_key->text().toUtf8();
    const QByteArray plain = m_plainText->toPlainText().toUtf8();
    const QByteArray cipher = aesEncrypt(plain, key);
    // The raw cipher bytes are also logged as hex, for comparison with other tools.
    qDebug() << "on_pbEncrypt_clicked cipherText:" << cipher.toHex();
    m_cipherText->setPlainText(QString::fromLatin1(cipher.toBase64()));
}

void TesterEncryptDialog::on_pbDecrypt_clicked() {
    const QByteArray key = m_key->text().toUtf8();
    // In its default mode fromBase64 skips characters that are not Base64, so pasted line breaks
    // or spaces do not stop decoding.
    const QByteArray cipher = QByteArray::fromBase64(m_cipherText->toPlainText().toUtf8());
    qDebug() << "on_pbDecrypt_clicked cipherText:" << cipher.toHex();
    m_plainText->setPlainText(QString::fromUtf8(aesDecrypt(cipher, key)));
}
