/*
 * Tests the string encryption used for stored settings and cached cloud files. It checks
 * ciphertext length and block alignment, round trips with the built-in key and with caller keys,
 * and decryption of base64 that has been wrapped or cut short. It also checks that an enciphered
 * cloud cache file is deciphered before it is parsed.
 */
#include "config/Configurations.h"
#include "util/AppHelper.h"
#include "util/CloudConfigHelper.h"
#include "util/QAESEncryption.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

const QString kDefaultKey = QStringLiteral("pX7kR2vQ9mB+LhT3zW5e/g==");

class StoredStringTest : public ::testing::Test {
protected:
    // Deletes the ProgramKey entry from the settings file after each test, so a key set by one
    // test never changes what the others encrypt with.
    void TearDown() override {
        QSettings(AppConfig::settingsFilePath(), QSettings::IniFormat).remove("Setting/ProgramKey");
    }
};

// Encryption pads to 16-byte blocks and adds a whole block when the text already fills one. So 0
// or 15 bytes become 16 bytes, which is 24 base64 characters, while 16 or 17 bytes become 32
// bytes, which is 44 characters. The JSON text is 30 bytes.
TEST_F(StoredStringTest, CipherTextHasOneBlockPerSixteenBytesAndRoundTrips) {
    const struct {
        QString plain;
        int base64Length;
    } cases[] = {
        {QString(), 24},
        {QString(15, 'a'), 24},
        {QString(16, 'a'), 44},
        {QString(17, 'a'), 44},
        {QString::fromUtf8("语音输入与翻译"), 44}, // 21 UTF-8 bytes
        {QStringLiteral(R"({"appKey":"k","appSecret":"s"})"), 44},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain.toStdString());
        const QString cipher = AppHelper::encryptString(c.plain);
        EXPECT_EQ(cipher.size(), c.base64Length);
        EXPECT_EQ(QByteArray::fromBase64(cipher.toLatin1()).size() % 16, 0);
        EXPECT_EQ(AppHelper::decryptString(cipher), c.plain);
        // Equal ciphertexts for the same text also show that encryption with a given key is
        // deterministic.
        EXPECT_EQ(cipher, AppHelper::encryptWithKey(c.plain, kDefaultKey))
            << "the default program key is the built-in text, taken as bytes";
    }
}

// Key length is counted in UTF-8 bytes, not characters. Any key that is not 24 bytes, the empty
// one included, yields an empty cipher, and a different 24-byte key does not recover the text.
TEST_F(StoredStringTest, CallerKeysMustBeTwentyFourBytes) {
    const struct {
        QString key;
        bool encrypts;
    } cases[] = {
        {QString(16, 'k'), false},
        {QString(32, 'k'), false},
        {QString(), false},
        {QString(24, 'k'), true},
        {QString::fromUtf8("密钥密钥密钥密钥"), true}, // 8 characters, 24 UTF-8 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        const QString cipher = AppHelper::encryptWithKey("partner=1", c.key);
        EXPECT_EQ(cipher.isEmpty(), !c.encrypts);
        if (c.encrypts) {
            EXPECT_EQ(AppHelper::decryptWithKey(cipher, c.key), "partner=1");
        }
    }
    const QString cipher = AppHelper::encryptWithKey("partner=1", QString(24, 'k'));
    EXPECT_NE(AppHelper::decryptWithKey(cipher, QString(24, 'j')), "partner=1");
}

TEST_F(StoredStringTest, DecryptingToleratesLineBreaksAndRefusesPartialBlocks) {
    const QString cipher = AppHelper::encryptString(QStringLiteral("cached engines list"));
    QString wrapped = cipher;
    // Breaks are inserted every eight characters, counted back from the end: \r\n where the
    // position is a multiple of 16, and \n elsewhere.
    for (int i = wrapped.size() - 8; i > 0; i -= 8)
        wrapped.insert(i, i % 16 ? "\n" : "\r\n");
    EXPECT_EQ(AppHelper::decryptString(wrapped), "cached engines list");

    EXPECT_TRUE(AppHelper::decryptString(QStringLiteral("YWJj")).isEmpty()) << "3 bytes";
    // Cutting four base64 characters removes three bytes and leaves a partial block, which
    // decrypts to nothing.
    EXPECT_TRUE(AppHelper::decryptString(cipher.left(cipher.size() - 4)).isEmpty());
    EXPECT_TRUE(AppHelper::decryptString(QString()).isEmpty());
}

TEST_F(StoredStringTest, ProgramKeyComesFromTheSettingWhenSet) {
    const QString before = AppHelper::encryptString("x");
    // Once set, the 24-byte setting replaces the default key for both encryptString and
    // decryptString.
    Configurations::get()->appConfig.setValue("/Setting/ProgramKey", QString(24, 'Z'));
    EXPECT_EQ(AppHelper::programKey(), QByteArray(24, 'Z'));
    const QString after = AppHelper::encryptString("x");
    EXPECT_NE(after, before);
    EXPECT_EQ(after, AppHelper::encryptWithKey("x", QString(24, 'Z')));
    EXPECT_EQ(AppHelper::decryptString(after), "x");
}

TEST_F(StoredStringTest, CachedCloudFileIsDecipheredBeforeParsing) {
    const QString dir = AppHelper::instance()->GetAppDataPath() + "/config";
    QDir().mkpath(dir);
    const QString path = dir + "/cloud-cache.json";
    auto write = [&](const QString& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    };
    // readJsonFile with true deciphers the file first, then returns the parsed JSON re-serialised
    // in indented form.
    write(AppHelper::encryptString(QStringLiteral(R"({"engines":[{"id":1}]})")));
    EXPECT_EQ(
        CloudConfigHelper::readJsonFile(path, true),
        QString::fromUtf8(
            QJsonDocument::fromJson(R"({"engines":[{"id":1}]})").toJson(QJsonDocument::Indented)));

    write(QStringLiteral(R"({"plain":true})"));
    EXPECT_TRUE(CloudConfigHelper::readJsonFile(path, true).isEmpty())
        << "a plain file read as enciphered gives nothing";
}

} // namespace
