/*
 * Drives the encryption dialog only through its widgets, which the fixture finds by object name.
 * Each test fills the key and one text area, clicks Encrypt or Decrypt, and reads the other area.
 * A 24-character key must round-trip non-ASCII text. Keys one character short or long must leave
 * the target empty, and so must cipher text that is not a whole number of 16-byte blocks.
 */
#include "form/dialog/TesterEncryptDialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// Members are initialised in declaration order, so the dialog exists before the findChild lookups
// run. Any pointer is null if its object name is absent.
struct CipherForm {
    TesterEncryptDialog dialog;
    QLineEdit* key = dialog.findChild<QLineEdit*>(QStringLiteral("leKey"));
    QTextEdit* cipher = dialog.findChild<QTextEdit*>(QStringLiteral("leCipherText"));
    QTextEdit* plain = dialog.findChild<QTextEdit*>(QStringLiteral("lePlainText"));
    QPushButton* encrypt = dialog.findChild<QPushButton*>(QStringLiteral("pbEncrypt"));
    QPushButton* decrypt = dialog.findChild<QPushButton*>(QStringLiteral("pbDecrypt"));
};

// A 24-character key; the second test derives 23- and 25-character keys from it.
const QString kKey24 = QStringLiteral("0123456789abcdef01234567");

TEST(TesterEncryptDialogTest, TwentyFourByteKeyRoundTripsChineseText) {
    CipherForm form;
    ASSERT_TRUE(form.key && form.cipher && form.plain && form.encrypt && form.decrypt);
    const QString text = QStringLiteral("开发测试工具：加密 round trip ✓");
    form.key->setText(kKey24);
    form.plain->setPlainText(text);
    form.encrypt->click();
    const QString base64 = form.cipher->toPlainText();
    ASSERT_FALSE(base64.isEmpty());
    EXPECT_EQ(QByteArray::fromBase64(base64.toLatin1()).size() % 16, 0);
    // Clearing first means the final comparison proves that Decrypt wrote the area.
    form.plain->clear();
    form.decrypt->click();
    EXPECT_EQ(form.plain->toPlainText(), text);
}

TEST(TesterEncryptDialogTest, WrongKeyLengthsAndPartialBlocksLeaveTheTargetEmpty) {
    CipherForm form;
    // A valid cipher text first, so an empty result is the cipher's and not a missing input.
    form.key->setText(kKey24);
    form.plain->setPlainText(QStringLiteral("明文"));
    form.encrypt->click();
    const QString validCipher = form.cipher->toPlainText();
    ASSERT_FALSE(validCipher.isEmpty());

    for (const QString& key : {kKey24.left(23), kKey24 + QLatin1Char('x')}) {
        SCOPED_TRACE(key.size());
        form.key->setText(key);
        form.plain->setPlainText(QStringLiteral("明文"));
        form.encrypt->click();
        EXPECT_TRUE(form.cipher->toPlainText().isEmpty());
        // Valid cipher text is restored here, so decryption can fail only because of the key.
        form.cipher->setPlainText(validCipher);
        form.decrypt->click();
        EXPECT_TRUE(form.plain->toPlainText().isEmpty());
    }

    form.key->setText(kKey24);
    form.plain->setPlainText(QStringLiteral("stale"));
    // 20 bytes is one 16-byte block plus 4, a partial block. The stale text checks that the
    // failure clears the area rather than leaving old content.
    form.cipher->setPlainText(QString::fromLatin1(QByteArray(20, '\x5a').toBase64()));
    form.decrypt->click();
    EXPECT_TRUE(form.plain->toPlainText().isEmpty());
}

} // namespace
