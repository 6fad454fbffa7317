#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

/// AES block cipher (128, 192 and 256-bit keys) with the ECB, CBC, CFB and OFB modes and three
/// padding schemes, on byte arrays.
class QAESEncryption : public QObject {
    Q_OBJECT
public:
    // Callers pass stored or given ints: a fixed underlying type holds any of them, and the
    // cipher turns down the values it does not know.
    enum Aes : int { AES_128 = 0, AES_192 = 1, AES_256 = 2 };
    enum Mode : int { ECB = 0, CBC = 1, CFB = 2, OFB = 3 };
    enum Padding : int { ZERO = 0, PKCS7 = 1, ISO = 2 };

    static QByteArray encode(Aes level, Mode mode, const QByteArray& rawText, const QByteArray& key,
                             const QByteArray& iv = QByteArray(), Padding padding = ISO);
    static QByteArray decode(Aes level, Mode mode, const QByteArray& rawText, const QByteArray& key,
                             const QByteArray& iv = QByteArray(), Padding padding = ISO);
    static QByteArray expandKey(Aes level, Mode mode, const QByteArray& key);
    static QByteArray removePadding(const QByteArray& rawText, Padding padding);

    QAESEncryption(Aes level, Mode mode, Padding padding = ISO);

    /// Cipher text of the padded plain text; empty for a wrong key or iv length.
    QByteArray encode(const QByteArray& rawText, const QByteArray& key,
                      const QByteArray& iv = QByteArray());
    /// Plain text with its padding still on; empty for a wrong key, iv or text length.
    QByteArray decode(const QByteArray& rawText, const QByteArray& key,
                      const QByteArray& iv = QByteArray());
    QByteArray removePadding(const QByteArray& rawText) const;
    /// The round keys of the FIPS-197 key expansion (176, 208 or 240 bytes).
    QByteArray expandKey(const QByteArray& key) const;

    /// Hexadecimal text of a byte buffer, for debugging.
    static QString printArray(const unsigned char* data, int size);

private:
    static constexpr int kBlockLen = 16;

    QByteArray padding(int currentLength) const;

    int m_nk;
    int m_nr;
    int m_keyLen;
    int m_expandedKeyLen;
    int m_mode;
    int m_padding;
};

/// AES-192 ECB with PKCS #7 padding: the cipher of stored texts.
QByteArray aesEncrypt(const QByteArray& data, const QByteArray& key);
/// The inverse of aesEncrypt, padding removed.
QByteArray aesDecrypt(const QByteArray& data, const QByteArray& key);
