#include "util/QAESEncryption.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace {

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

struct FipsVector {
    QAESEncryption::Aes level;
    const char* key;
    const char* cipher;
};

// FIPS-197 appendix C: the plain text 00112233…eeff under the keys 000102….
const FipsVector kFips[] = {
    {QAESEncryption::AES_128, "000102030405060708090a0b0c0d0e0f",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {QAESEncryption::AES_192, "000102030405060708090a0b0c0d0e0f1011121314151617",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {QAESEncryption::AES_256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "8ea2b7ca516745bfeafc49904b496089"},
};

TEST(QAESEncryptionTest, ReproducesFipsAppendixCVectorsBothWays) {
    const QByteArray plain = hex("00112233445566778899aabbccddeeff");
    for (const auto& v : kFips) {
        SCOPED_TRACE(v.key);
        const QByteArray cipher = QAESEncryption::encode(v.level, QAESEncryption::ECB, plain,
                                                         hex(v.key), {}, QAESEncryption::ZERO);
        EXPECT_EQ(cipher.toHex(), QByteArray(v.cipher));
        EXPECT_EQ(QAESEncryption::decode(v.level, QAESEncryption::ECB, cipher, hex(v.key), {},
                                         QAESEncryption::ZERO),
                  plain);
    }
}

TEST(QAESEncryptionTest, ExpandsTheFipsAppendixAKeys) {
    const struct {
        QAESEncryption::Aes level;
        const char* key;
        int expandedLen;
        const char* lastWord;
    } cases[] = {
        {QAESEncryption::AES_128, "2b7e151628aed2a6abf7158809cf4f3c", 176, "b6630ca6"},
        {QAESEncryption::AES_192, "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", 208,
         "01002202"},
        {QAESEncryption::AES_256,
         "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", 240, "706c631e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const QByteArray key = hex(c.key);
        const QByteArray expanded = QAESEncryption::expandKey(c.level, QAESEncryption::ECB, key);
        ASSERT_EQ(expanded.size(), c.expandedLen);
        EXPECT_EQ(expanded.left(key.size()), key);
        EXPECT_EQ(expanded.right(4).toHex(), QByteArray(c.lastWord));
    }
}

const EVP_CIPHER* evpCipher(QAESEncryption::Aes level, QAESEncryption::Mode mode) {
    switch (level) {
    case QAESEncryption::AES_128:
        switch (mode) {
        case QAESEncryption::ECB:
            return EVP_aes_128_ecb();
        case QAESEncryption::CBC:
            return EVP_aes_128_cbc();
        case QAESEncryption::CFB:
            return EVP_aes_128_cfb128();
        case QAESEncryption::OFB:
            return EVP_aes_128_ofb();
        }
        break;
    case QAESEncryption::AES_192:
        switch (mode) {
        case QAESEncryption::ECB:
            return EVP_aes_192_ecb();
        case QAESEncryption::CBC:
            return EVP_aes_192_cbc();
        case QAESEncryption::CFB:
            return EVP_aes_192_cfb128();
        case QAESEncryption::OFB:
            return EVP_aes_192_ofb();
        }
        break;
    case QAESEncryption::AES_256:
        switch (mode) {
        case QAESEncryption::ECB:
            return EVP_aes_256_ecb();
        case QAESEncryption::CBC:
            return EVP_aes_256_cbc();
        case QAESEncryption::CFB:
            return EVP_aes_256_cfb128();
        case QAESEncryption::OFB:
            return EVP_aes_256_ofb();
        }
        break;
    }
    return nullptr;
}

// OpenSSL over block-aligned input with its own padding off: the reference cipher text.
QByteArray evpEncrypt(const EVP_CIPHER* cipher, const QByteArray& plain, const QByteArray& key,
                      const QByteArray& iv) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       iv.isEmpty() ? nullptr : reinterpret_cast<const unsigned char*>(iv.data()));
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    QByteArray out(plain.size() + 32, '\0');
    int len = 0;
    int total = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                      reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
    total = len;
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + total, &len);
    total += len;
    EVP_CIPHER_CTX_free(ctx);
    out.resize(total);
    return out;
}

QByteArray randomBytes(int n) {
    QByteArray out(n, '\0');
    for (auto& b : out)
        b = char(QRandomGenerator::global()->bounded(256));
    return out;
}

TEST(QAESEncryptionTest, MatchesOpenSslForEveryKeySizeAndModeAndRoundTrips) {
    const QAESEncryption::Aes levels[] = {QAESEncryption::AES_128, QAESEncryption::AES_192,
                                          QAESEncryption::AES_256};
    const QAESEncryption::Mode modes[] = {QAESEncryption::ECB, QAESEncryption::CBC,
                                          QAESEncryption::CFB, QAESEncryption::OFB};
    const int keyLens[] = {16, 24, 32};
    for (int l = 0; l < 3; ++l)
        for (auto mode : modes)
            for (int round = 0; round < 8; ++round) {
                SCOPED_TRACE(testing::Message() << "level " << l << " mode " << mode);
                const QByteArray key = randomBytes(keyLens[l]);
                const QByteArray iv = randomBytes(16);
                // PKCS #7 always adds; compare with OpenSSL over the padded text.
                const QByteArray plain = randomBytes(QRandomGenerator::global()->bounded(100));
                const int pad = 16 - plain.size() % 16;
                const QByteArray padded = plain + QByteArray(pad, char(pad));

                const QByteArray cipher =
                    QAESEncryption::encode(levels[l], mode, plain, key, iv, QAESEncryption::PKCS7);
                EXPECT_EQ(cipher.toHex(),
                          evpEncrypt(evpCipher(levels[l], mode), padded, key,
                                     mode == QAESEncryption::ECB ? QByteArray() : iv)
                              .toHex());
                QAESEncryption aes(levels[l], mode, QAESEncryption::PKCS7);
                EXPECT_EQ(aes.removePadding(aes.decode(cipher, key, iv)), plain);
            }
}

TEST(QAESEncryptionTest, RefusesWrongKeyIvAndCipherLengths) {
    const QByteArray text("sixteen byte txt");
    const QByteArray key24(24, 'k');
    const QByteArray iv16(16, 'i');
    const struct {
        const char* name;
        QAESEncryption::Mode mode;
        QByteArray key;
        QByteArray iv;
    } refused[] = {
        {"16-byte key for AES-192", QAESEncryption::ECB, QByteArray(16, 'k'), {}},
        {"25-byte key for AES-192", QAESEncryption::ECB, QByteArray(25, 'k'), {}},
        {"CBC without iv", QAESEncryption::CBC, key24, {}},
        {"CBC with 15-byte iv", QAESEncryption::CBC, key24, QByteArray(15, 'i')},
        {"CFB with 15-byte iv", QAESEncryption::CFB, key24, QByteArray(15, 'i')},
        {"OFB with 17-byte iv", QAESEncryption::OFB, key24, QByteArray(17, 'i')},
        {"unknown mode", static_cast<QAESEncryption::Mode>(7), key24, iv16},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        QAESEncryption aes(QAESEncryption::AES_192, c.mode, QAESEncryption::PKCS7);
        EXPECT_TRUE(aes.encode(text, c.key, c.iv).isEmpty());
        EXPECT_TRUE(aes.decode(QByteArray(16, 'c'), c.key, c.iv).isEmpty());
    }

    QAESEncryption ecb(QAESEncryption::AES_192, QAESEncryption::ECB, QAESEncryption::PKCS7);
    EXPECT_EQ(ecb.encode(text, key24, QByteArray(3, 'x')).size(), 32) << "ECB ignores the iv";
    EXPECT_TRUE(ecb.decode(QByteArray(17, 'c'), key24).isEmpty());
    EXPECT_TRUE(ecb.decode(QByteArray(15, 'c'), key24).isEmpty());
}

TEST(QAESEncryptionTest, AnUnknownLevelBehavesAsAes128) {
    const QByteArray key = hex("000102030405060708090a0b0c0d0e0f");
    QAESEncryption aes(static_cast<QAESEncryption::Aes>(9), QAESEncryption::ECB,
                       QAESEncryption::ZERO);
    EXPECT_EQ(aes.encode(hex("00112233445566778899aabbccddeeff"), key).toHex(),
              QByteArray(kFips[0].cipher));
}

TEST(QAESEncryptionTest, PaddingAddsTheBytesOfItsScheme) {
    const QByteArray key(16, 'k');
    const struct {
        QAESEncryption::Padding padding;
        int length;
        int paddedLength;
        QByteArray tail; // the bytes the padding must have appended
    } cases[] = {
        {QAESEncryption::ZERO, 0, 0, {}},
        {QAESEncryption::ZERO, 5, 16, QByteArray(11, '\0')},
        {QAESEncryption::ZERO, 16, 16, {}},
        {QAESEncryption::PKCS7, 0, 16, QByteArray(16, char(16))},
        {QAESEncryption::PKCS7, 13, 16, QByteArray(3, char(3))},
        {QAESEncryption::PKCS7, 16, 32, QByteArray(16, char(16))},
        {QAESEncryption::ISO, 0, 0, {}},
        {QAESEncryption::ISO, 15, 16, QByteArray(1, char(0x80))},
        {QAESEncryption::ISO, 10, 16, QByteArray(1, char(0x80)) + QByteArray(5, '\0')},
        {QAESEncryption::ISO, 32, 32, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "padding " << c.padding << " length " << c.length);
        const QByteArray plain(c.length, 'a');
        QAESEncryption aes(QAESEncryption::AES_128, QAESEncryption::ECB, c.padding);
        const QByteArray cipher = aes.encode(plain, key);
        ASSERT_EQ(cipher.size(), c.paddedLength);
        EXPECT_EQ(aes.decode(cipher, key), plain + c.tail);
    }
}

TEST(QAESEncryptionTest, RemovePaddingFollowsEachScheme) {
    const QByteArray sixteen = QByteArray(15, 'a') + char(20);
    const struct {
        const char* name;
        QAESEncryption::Padding padding;
        QByteArray text;
        QByteArray expected;
    } cases[] = {
        {"PKCS7 empty", QAESEncryption::PKCS7, {}, {}},
        {"PKCS7 last byte 5", QAESEncryption::PKCS7,
         QByteArray("abcdefgh") + QByteArray(5, char(5)), "abcdefgh"},
        {"PKCS7 values before the last are not checked", QAESEncryption::PKCS7,
         QByteArray("abcdefgh\x01\x02\x03", 11), "abcdefgh"},
        {"PKCS7 last byte 0", QAESEncryption::PKCS7, QByteArray("abc\0", 4),
         QByteArray("abc\0", 4)},
        {"PKCS7 last byte 0xff reads as negative", QAESEncryption::PKCS7, QByteArray("abc\xff"),
         QByteArray("abc\xff")},
        {"PKCS7 last byte 0x80 reads as negative", QAESEncryption::PKCS7,
         QByteArray(200, char(0x80)), QByteArray(200, char(0x80))},
        {"PKCS7 20 in a 16-byte text", QAESEncryption::PKCS7, sixteen, sixteen},
        {"PKCS7 whole text", QAESEncryption::PKCS7, QByteArray(4, char(4)), {}},
        {"ZERO trailing zeros", QAESEncryption::ZERO, QByteArray("ab\0\0\0", 5), "ab"},
        {"ZERO only zeros", QAESEncryption::ZERO, QByteArray(16, '\0'), {}},
        {"ISO 0x80 then zeros", QAESEncryption::ISO, QByteArray("ab\x80\0\0", 5), "ab"},
        {"ISO 0x80 last", QAESEncryption::ISO, QByteArray("ab\x80"), "ab"},
        {"ISO 0x41 then zeros", QAESEncryption::ISO, QByteArray("ab\x41\0\0", 5),
         QByteArray("ab\x41\0\0", 5)},
        {"ISO only zeros", QAESEncryption::ISO, QByteArray(3, '\0'), QByteArray(3, '\0')},
        {"unknown scheme", static_cast<QAESEncryption::Padding>(5), QByteArray("ab\0", 3),
         QByteArray("ab\0", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QAESEncryption::removePadding(c.text, c.padding).toHex(), c.expected.toHex());
    }
}

TEST(QAESEncryptionTest, IsoPaddingCannotTellAnAlignedTextEndingInItsMarker) {
    // A block-aligned text gets no ISO padding, so a text that itself ends in 0x80 and zeros
    // loses that tail on removal.
    const QByteArray key(32, 'k');
    const QByteArray plain = QByteArray(13, 'a') + char(0x80) + QByteArray(2, '\0');
    QAESEncryption aes(QAESEncryption::AES_256, QAESEncryption::ECB, QAESEncryption::ISO);
    const QByteArray cipher = aes.encode(plain, key);
    ASSERT_EQ(cipher.size(), 16);
    EXPECT_EQ(aes.removePadding(aes.decode(cipher, key)), QByteArray(13, 'a'));
}

TEST(QAESEncryptionTest, ConvenienceFunctionsUseAes192EcbWithPkcs7) {
    const QByteArray key("pX7kR2vQ9mB+LhT3zW5e/g==");
    const struct {
        int length;
        int cipherLength;
    } cases[] = {{0, 16}, {15, 16}, {16, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const QByteArray plain(c.length, 'p');
        const QByteArray cipher = aesEncrypt(plain, key);
        ASSERT_EQ(cipher.size(), c.cipherLength);
        const int pad = 16 - c.length % 16;
        EXPECT_EQ(cipher,
                  evpEncrypt(EVP_aes_192_ecb(), plain + QByteArray(pad, char(pad)), key, {}));
        EXPECT_EQ(aesDecrypt(cipher, key), plain);
    }
    EXPECT_TRUE(aesEncrypt("x", QByteArray(16, 'k')).isEmpty());
}

} // namespace
