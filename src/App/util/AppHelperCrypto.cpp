#include "util/AppHelper.h"

#include "config/Configurations.h"
#include "util/QAESEncryption.h"

namespace {

// Files cached by earlier runs were enciphered under this key; it stays the setting's default
// so that they remain readable.
const char* const kDefaultProgramKey = "pX7kR2vQ9mB+LhT3zW5e/g==";
const QString kProgramKeySetting = QStringLiteral("/Setting/ProgramKey");

QString encrypt(const QString& plain, const QByteArray& key) {
    const QByteArray cipher = aesEncrypt(plain.toUtf8(), key);
    if (cipher.isEmpty())
        return QString();
    return QString::fromLatin1(cipher.toBase64());
}

QString decrypt(const QString& cipherText, const QByteArray& key) {
    // Qt's decoder skips characters outside the alphabet, line breaks included.
    const QByteArray cipher = QByteArray::fromBase64(cipherText.toLatin1());
    return QString::fromUtf8(aesDecrypt(cipher, key));
}

} // namespace

QByteArray AppHelper::programKey() {
    const QVariant stored = Configurations::get()->appConfig.value(kProgramKeySetting);
    if (stored.isValid())
        return stored.toString().toUtf8();
    return QByteArray(kDefaultProgramKey);
}

QString AppHelper::encryptString(const QString& plain) {
    return encrypt(plain, programKey());
}

QString AppHelper::decryptString(const QString& cipherText) {
    return decrypt(cipherText, programKey());
}

QString AppHelper::encryptWithKey(const QString& plain, const QString& key) {
    return encrypt(plain, key.toUtf8());
}

QString AppHelper::decryptWithKey(const QString& cipherText, const QString& key) {
    return decrypt(cipherText, key.toUtf8());
}
