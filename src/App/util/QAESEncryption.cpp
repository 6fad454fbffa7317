/*
 * Implements AES-128/192/256 with a table-driven round function and the ECB, CBC, CFB and OFB
 * modes over 16-byte blocks, with zero, PKCS7 or ISO padding. Every table is computed at compile
 * time from GF(2^8) arithmetic. encode expands the key on each call, pads, then runs the mode
 * loop. decode expands the key and builds the inverse schedule only for ECB and CBC; it leaves the
 * padding for removePadding to strip. The static helpers build a throwaway instance, and
 * aesEncrypt/aesDecrypt fix AES-192, ECB and PKCS7.
 */
#include "QAESEncryption.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// The FIPS-197 tables are built by the compiler from their definitions (the multiplicative
// inverse in GF(2^8) followed by the affine map), so no hand-typed table can carry a typo.
constexpr uint8_t xtime(uint8_t x) {
    // Multiplies by x modulo the AES polynomial: a set top bit is shifted out and reduced by XOR
    // with 0x1b, so xtime(0x80) = 0x1b.
    return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0));
}

// Shift-and-add: each set bit of b adds the matching doubling of a. For example, gmul(3, 3) = 3 ^
// 6 = 5.
constexpr uint8_t gmul(uint8_t a, uint8_t b) {
    uint8_t p = 0;
    while (b) {
        if (b & 1)
            p ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return p;
}

constexpr uint8_t rotl8(uint8_t x, int n) {
    return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}

constexpr std::array<uint8_t, 256> makeSbox() {
    // Powers of the generator 3 give every non-zero element; the inverse of 3^k is 3^(255-k).
    std::array<uint8_t, 256> exp{};
    std::array<uint8_t, 256> log{};
    // k stops at 254 because 3 has order 255. The index computed below stays within 0..254, and
    // log[0] is never read.
    uint8_t x = 1;
    for (int k = 0; k < 255; ++k) {
        exp[k] = x;
        log[x] = static_cast<uint8_t>(k);
        x = gmul(x, 3);
    }
    std::array<uint8_t, 256> box{};
    for (int i = 0; i < 256; ++i) {
        // For i = 1, log is 0 and the index wraps to exp[0] = 1. Zero has no inverse and maps to
        // zero, so box[0] = 0x63.
        const uint8_t inv = i == 0 ? 0 : exp[(255 - log[i]) % 255];
        box[i] = static_cast<uint8_t>(inv ^ rotl8(inv, 1) ^ rotl8(inv, 2) ^ rotl8(inv, 3) ^
                                      rotl8(inv, 4) ^ 0x63);
    }
    return box;
}

constexpr std::array<uint8_t, 256> kSbox = makeSbox();

constexpr std::array<uint8_t, 256> makeInvSbox() {
    std::array<uint8_t, 256> box{};
    // This works because the S-box is a permutation, so each entry of box is written exactly once.
    for (int i = 0; i < 256; ++i)
        box[kSbox[i]] = static_cast<uint8_t>(i);
    return box;
}

constexpr std::array<uint8_t, 256> kInvSbox = makeInvSbox();

// n is 8, 16 or 24 here. A shift by 32 would be undefined, which is why the table builders skip
// this call for rotation 0.
constexpr uint32_t rotr32(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Round tables: SubBytes and MixColumns of one byte as a column word (big-endian rows).
constexpr std::array<uint32_t, 256> makeTe(int rotation) {
    std::array<uint32_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        const uint8_t s = kSbox[i];
        // The column (2s, s, s, 3s) is MixColumns of a column holding s in row 0 only. Rotating
        // right by 8, 16 or 24 gives the same for rows 1, 2 and 3.
        const uint32_t w = (uint32_t(gmul(s, 2)) << 24) | (uint32_t(s) << 16) | (uint32_t(s) << 8) |
                           uint32_t(gmul(s, 3));
        t[i] = rotation ? rotr32(w, rotation) : w;
    }
    return t;
}

constexpr std::array<uint32_t, 256> makeTd(int rotation) {
    std::array<uint32_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        const uint8_t s = kInvSbox[i];
        // Same layout as makeTe, but with the inverse S-box and the InvMixColumns coefficients 14,
        // 9, 13 and 11.
        const uint32_t w = (uint32_t(gmul(s, 14)) << 24) | (uint32_t(gmul(s, 9)) << 16) |
                           (uint32_t(gmul(s, 13)) << 8) | uint32_t(gmul(s, 11));
        t[i] = rotation ? rotr32(w, rotation) : w;
    }
    return t;
}

constexpr std::array<uint32_t, 256> kTe0 = makeTe(0), kTe1 = makeTe(8), kTe2 = makeTe(16),
                                    kTe3 = makeTe(24);
constexpr std::array<uint32_t, 256> kTd0 = makeTd(0), kTd1 = makeTd(8), kTd2 = makeTd(16),
                                    kTd3 = makeTd(24);

// Successive xtime doublings from 1, where 0x1b and 0x36 follow 0x80. AES-128 needs indices up to
// 9, AES-192 up to 7 and AES-256 up to 6.
constexpr uint8_t kRcon[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};

// Sized for 14 rounds, so the stack schedules below fit every key size.
constexpr int kMaxRoundKeyWords = 4 * (14 + 1);

inline uint32_t load32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void store32(uint8_t* p, uint32_t w) {
    p[0] = uint8_t(w >> 24);
    p[1] = uint8_t(w >> 16);
    p[2] = uint8_t(w >> 8);
    p[3] = uint8_t(w);
}

inline uint32_t subWord(uint32_t w) {
    return (uint32_t(kSbox[w >> 24]) << 24) | (uint32_t(kSbox[(w >> 16) & 0xff]) << 16) |
           (uint32_t(kSbox[(w >> 8) & 0xff]) << 8) | uint32_t(kSbox[w & 0xff]);
}

// FIPS-197 key expansion into 4 * (nr + 1) words.
void expandWords(const uint8_t* key, int nk, int nr, uint32_t* w) {
    // That is 44, 52 or 60 words for 10, 12 or 14 rounds.
    const int total = 4 * (nr + 1);
    for (int i = 0; i < nk; ++i)
        w[i] = load32(key + std::ptrdiff_t{4} * i);
    for (int i = nk; i < total; ++i) {
        uint32_t temp = w[i - 1];
        // Every nk-th word gets RotWord, SubWord and a round constant. For AES-128, i = 4 uses
        // kRcon[0] and i = 40 uses kRcon[9].
        if (i % nk == 0)
            temp = subWord((temp << 8) | (temp >> 24)) ^ (uint32_t(kRcon[i / nk - 1]) << 24);
        else if (nk > 6 && i % nk == 4)
            temp = subWord(temp);
        w[i] = w[i - nk] ^ temp;
    }
}

// Round keys of the equivalent inverse cipher: reversed, with InvMixColumns on the inner ones.
void inverseWords(const uint32_t* ek, int nr, uint32_t* dk) {
    // Decryption round r uses encryption round nr - r. The outer two keys stay as they are, since
    // no MixColumns touches them.
    for (int r = 0; r <= nr; ++r)
        for (int c = 0; c < 4; ++c) {
            uint32_t w = ek[4 * (nr - r) + c];
            if (r > 0 && r < nr)
                w = kTd0[kSbox[w >> 24]] ^ kTd1[kSbox[(w >> 16) & 0xff]] ^
                    kTd2[kSbox[(w >> 8) & 0xff]] ^ kTd3[kSbox[w & 0xff]];
            dk[4 * r + c] = w;
        }
}

void encryptBlock(const uint32_t* rk, int nr, const uint8_t* in, uint8_t* out) {
    uint32_t s0 = load32(in) ^ rk[0], s1 = load32(in + 4) ^ rk[1], s2 = load32(in + 8) ^ rk[2],
             s3 = load32(in + 12) ^ rk[3];
    for (int r = 1; r < nr; ++r) {
        rk += 4;
        // Row 0 comes from the column itself and rows 1 to 3 from the next three columns, which is
        // ShiftRows; the tables add SubBytes and MixColumns.
        const uint32_t t0 = kTe0[s0 >> 24] ^ kTe1[(s1 >> 16) & 0xff] ^ kTe2[(s2 >> 8) & 0xff] ^
                            kTe3[s3 & 0xff] ^ rk[0];
        const uint32_t t1 = kTe0[s1 >> 24] ^ kTe1[(s2 >> 16) & 0xff] ^ kTe2[(s3 >> 8) & 0xff] ^
                            kTe3[s0 & 0xff] ^ rk[1];
        const uint32_t t2 = kTe0[s2 >> 24] ^ kTe1[(s3 >> 16) & 0xff] ^ kTe2[(s0 >> 8) & 0xff] ^
                            kTe3[s1 & 0xff] ^ rk[2];
        const uint32_t t3 = kTe0[s3 >> 24] ^ kTe1[(s0 >> 16) & 0xff] ^ kTe2[(s1 >> 8) & 0xff] ^
                            kTe3[s2 & 0xff] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    // The last round has no MixColumns, so the bytes go through the plain S-box with the same
    // column picks.
    auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return (uint32_t(kSbox[a >> 24]) << 24) | (uint32_t(kSbox[(b >> 16) & 0xff]) << 16) |
               (uint32_t(kSbox[(c >> 8) & 0xff]) << 8) | uint32_t(kSbox[d & 0xff]);
    };
    store32(out, last(s0, s1, s2, s3) ^ rk[0]);
    store32(out + 4, last(s1, s2, s3, s0) ^ rk[1]);
    store32(out + 8, last(s2, s3, s0, s1) ^ rk[2]);
    store32(out + 12, last(s3, s0, s1, s2) ^ rk[3]);
}

void decryptBlock(const uint32_t* dk, int nr, const uint8_t* in, uint8_t* out) {
    uint32_t s0 = load32(in) ^ dk[0], s1 = load32(in + 4) ^ dk[1], s2 = load32(in + 8) ^ dk[2],
             s3 = load32(in + 12) ^ dk[3];
    for (int r = 1; r < nr; ++r) {
        dk += 4;
        // InvShiftRows shifts the other way, so rows 1 to 3 come from the preceding columns: s3,
        // s2 and s1 for column 0.
        const uint32_t t0 = kTd0[s0 >> 24] ^ kTd1[(s3 >> 16) & 0xff] ^ kTd2[(s2 >> 8) & 0xff] ^
                            kTd3[s1 & 0xff] ^ dk[0];
        const uint32_t t1 = kTd0[s1 >> 24] ^ kTd1[(s0 >> 16) & 0xff] ^ kTd2[(s3 >> 8) & 0xff] ^
                            kTd3[s2 & 0xff] ^ dk[1];
        const uint32_t t2 = kTd0[s2 >> 24] ^ kTd1[(s1 >> 16) & 0xff] ^ kTd2[(s0 >> 8) & 0xff] ^
                            kTd3[s3 & 0xff] ^ dk[2];
        const uint32_t t3 = kTd0[s3 >> 24] ^ kTd1[(s2 >> 16) & 0xff] ^ kTd2[(s1 >> 8) & 0xff] ^
                            kTd3[s0 & 0xff] ^ dk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    dk += 4;
    auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return (uint32_t(kInvSbox[a >> 24]) << 24) | (uint32_t(kInvSbox[(b >> 16) & 0xff]) << 16) |
               (uint32_t(kInvSbox[(c >> 8) & 0xff]) << 8) | uint32_t(kInvSbox[d & 0xff]);
    };
    store32(out, last(s0, s3, s2, s1) ^ dk[0]);
    store32(out + 4, last(s1, s0, s3, s2) ^ dk[1]);
    store32(out + 8, last(s2, s1, s0, s3) ^ dk[2]);
    store32(out + 12, last(s3, s2, s1, s0) ^ dk[3]);
}

inline void xorBlock(uint8_t* dst, const uint8_t* a, const uint8_t* b) {
    for (int i = 0; i < 16; ++i)
        dst[i] = a[i] ^ b[i];
}

inline const uint8_t* bytes(const QByteArray& a) {
    return reinterpret_cast<const uint8_t*>(a.constData());
}
inline uint8_t* bytes(QByteArray& a) {
    return reinterpret_cast<uint8_t*>(a.data());
}

} // namespace

QAESEncryption::QAESEncryption(Aes level, Mode mode, Padding padding)
    : m_mode(mode), m_padding(padding) {
    // Any level other than AES_192 and AES_256 gets the AES-128 sizes.
    switch (level) {
    case AES_192:
        m_nk = 6;
        m_nr = 12;
        break;
    case AES_256:
        m_nk = 8;
        m_nr = 14;
        break;
    default:
        m_nk = 4;
        m_nr = 10;
        break;
    }
    // Keys are 16, 24 or 32 bytes; expanded keys are 176, 208 or 240 bytes.
    m_keyLen = 4 * m_nk;
    m_expandedKeyLen = 16 * (m_nr + 1);
}

QByteArray QAESEncryption::encode(Aes level, Mode mode, const QByteArray& rawText,
                                  const QByteArray& key, const QByteArray& iv, Padding padding) {
    return QAESEncryption(level, mode, padding).encode(rawText, key, iv);
}

QByteArray QAESEncryption::decode(Aes level, Mode mode, const QByteArray& rawText,
                                  const QByteArray& key, const QByteArray& iv, Padding padding) {
    return QAESEncryption(level, mode, padding).decode(rawText, key, iv);
}

QByteArray QAESEncryption::expandKey(Aes level, Mode mode, const QByteArray& key) {
    // The padding choice plays no part in key expansion.
    return QAESEncryption(level, mode, ISO).expandKey(key);
}

QByteArray QAESEncryption::removePadding(const QByteArray& rawText, Padding padding) {
    // Removing padding depends on neither key size nor mode, so any level and mode serve.
    return QAESEncryption(AES_128, ECB, padding).removePadding(rawText);
}

QByteArray QAESEncryption::expandKey(const QByteArray& key) const {
    // A key of any other length gives an empty result; it is not padded or cut.
    if (key.size() != m_keyLen)
        return {};
    uint32_t words[kMaxRoundKeyWords];
    expandWords(bytes(key), m_nk, m_nr, words);
    QByteArray out(m_expandedKeyLen, '\0');
    for (int i = 0; i < m_expandedKeyLen / 4; ++i)
        store32(bytes(out) + std::ptrdiff_t{4} * i, words[i]);
    return out;
}

QByteArray QAESEncryption::padding(int currentLength) const {
    // n counts the bytes to the next block boundary and is 0 when aligned: length 20 gives 12,
    // length 32 gives 0.
    const int n = (kBlockLen - currentLength % kBlockLen) % kBlockLen;
    switch (m_padding) {
    case PKCS7: {
        // Always at least one byte: length 20 gains 12 bytes of 0x0c, and an aligned text gains a
        // whole block of 0x10.
        const int count = n == 0 ? kBlockLen : n;
        return QByteArray(count, char(count));
    }
    case ISO:
        // 0x80 then zeros up to the boundary; an aligned text gets nothing.
        if (n == 0)
            return {};
        return QByteArray(1, char(0x80)) + QByteArray(n - 1, '\0');
    default:
        // Zero padding, and any other value, appends n zero bytes.
        return QByteArray(n, '\0');
    }
}

QByteArray QAESEncryption::encode(const QByteArray& rawText, const QByteArray& key,
                                  const QByteArray& iv) {
    // An unknown mode gives an empty result, as do a wrong key size and, outside ECB, an IV that
    // is not one block.
    if (m_mode < ECB || m_mode > OFB)
        return {};
    if ((m_mode != ECB && iv.size() != kBlockLen) || key.size() != m_keyLen)
        return {};

    uint32_t rk[kMaxRoundKeyWords];
    expandWords(bytes(key), m_nk, m_nr, rk);
    // Each padding kind leaves a multiple of 16 bytes, so blocks covers the whole text. An empty
    // input with zero padding yields an empty output.
    const QByteArray plain = rawText + padding(rawText.size());
    QByteArray out(plain.size(), '\0');
    const uint8_t* in = bytes(plain);
    uint8_t* dst = bytes(out);
    const int blocks = plain.size() / kBlockLen;

    uint8_t chain[kBlockLen];
    if (m_mode != ECB)
        std::memcpy(chain, bytes(iv), kBlockLen);
    uint8_t tmp[kBlockLen];
    for (int b = 0; b < blocks; ++b) {
        const uint8_t* p = in + std::ptrdiff_t{b} * kBlockLen;
        uint8_t* c = dst + std::ptrdiff_t{b} * kBlockLen;
        switch (m_mode) {
        case ECB:
            encryptBlock(rk, m_nr, p, c);
            break;
        case CBC:
            xorBlock(tmp, p, chain);
            encryptBlock(rk, m_nr, tmp, c);
            std::memcpy(chain, c, kBlockLen);
            break;
        case CFB:
            // CFB encrypts the previous ciphertext (the IV at first) and XORs the result in, a
            // full block at a time.
            encryptBlock(rk, m_nr, chain, tmp);
            xorBlock(c, p, tmp);
            std::memcpy(chain, c, kBlockLen);
            break;
        case OFB:
            // OFB's keystream depends only on the key and IV, so decode repeats these exact steps.
            encryptBlock(rk, m_nr, chain, tmp);
            std::memcpy(chain, tmp, kBlockLen);
            xorBlock(c, p, tmp);
            break;
        }
    }
    return out;
}

QByteArray QAESEncryption::decode(const QByteArray& rawText, const QByteArray& key,
                                  const QByteArray& iv) {
    if (m_mode < ECB || m_mode > OFB)
        return {};
    // Ciphertext must be whole blocks. The padding stays in the output.
    if ((m_mode != ECB && iv.size() != kBlockLen) || key.size() != m_keyLen ||
        rawText.size() % kBlockLen != 0)
        return {};

    uint32_t rk[kMaxRoundKeyWords];
    expandWords(bytes(key), m_nk, m_nr, rk);
    uint32_t dk[kMaxRoundKeyWords];
    // CFB and OFB run only the forward cipher in both directions, so dk is built and read only for
    // ECB and CBC.
    const bool needsInverse = m_mode == ECB || m_mode == CBC;
    if (needsInverse)
        inverseWords(rk, m_nr, dk);

    QByteArray out(rawText.size(), '\0');
    const uint8_t* in = bytes(rawText);
    uint8_t* dst = bytes(out);
    const int blocks = rawText.size() / kBlockLen;

    uint8_t chain[kBlockLen];
    if (m_mode != ECB)
        std::memcpy(chain, bytes(iv), kBlockLen);
    uint8_t tmp[kBlockLen];
    for (int b = 0; b < blocks; ++b) {
        const uint8_t* c = in + std::ptrdiff_t{b} * kBlockLen;
        uint8_t* p = dst + std::ptrdiff_t{b} * kBlockLen;
        switch (m_mode) {
        case ECB:
            decryptBlock(dk, m_nr, c, p);
            break;
        case CBC:
            decryptBlock(dk, m_nr, c, tmp);
            xorBlock(p, tmp, chain);
            std::memcpy(chain, c, kBlockLen);
            break;
        case CFB:
            encryptBlock(rk, m_nr, chain, tmp);
            xorBlock(p, c, tmp);
            std::memcpy(chain, c, kBlockLen);
            break;
        case OFB:
            encryptBlock(rk, m_nr, chain, tmp);
            std::memcpy(chain, tmp, kBlockLen);
            xorBlock(p, c, tmp);
            break;
        }
    }
    return out;
}

QByteArray QAESEncryption::removePadding(const QByteArray& rawText) const {
    // An empty text comes back as is for every padding kind.
    if (rawText.isEmpty())
        return rawText;
    switch (m_padding) {
    case ZERO: {
        int end = rawText.size();
        // Strips every trailing zero, including zero bytes that were part of the data.
        while (end > 0 && rawText.at(end - 1) == '\0')
            --end;
        return rawText.left(end);
    }
    case PKCS7: {
        // Read as a signed byte: 0x80 and above never count as a pad length.
        // NOLINTNEXTLINE(bugprone-signed-char-misuse)
        const int n = static_cast<signed char>(rawText.at(rawText.size() - 1));
        // If the last byte is 0x04, 4 bytes are dropped. A value of 0, or one above the length,
        // leaves the text unchanged. Only the last byte is read.
        if (n >= 1 && n <= rawText.size())
            return rawText.left(rawText.size() - n);
        return rawText;
    }
    case ISO: {
        // Walks back over trailing zeros and cuts only at a 0x80. Otherwise, including for an
        // all-zero text, the text comes back unchanged.
        int last = rawText.size() - 1;
        while (last >= 0 && rawText.at(last) == '\0')
            --last;
        if (last >= 0 && static_cast<uint8_t>(rawText.at(last)) == 0x80)
            return rawText.left(last);
        return rawText;
    }
    default:
        return rawText;
    }
}

QString QAESEncryption::printArray(const unsigned char* data, int size) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(data), size).toHex());
}

QByteArray aesEncrypt(const QByteArray& data, const QByteArray& key) {
    // AES-192 needs a 24-byte key; any other length gives an empty result.
    return QAESEncryption::encode(QAESEncryption::AES_192, QAESEncryption::ECB, data, key,
                                  QByteArray(), QAESEncryption::PKCS7);
}

QByteArray aesDecrypt(const QByteArray& data, const QByteArray& key) {
    const QByteArray plain = QAESEncryption::decode(QAESEncryption::AES_192, QAESEncryption::ECB,
                                                    data, key, QByteArray(), QAESEncryption::PKCS7);
    // A failed decode yields an empty array, which removePadding returns as is.
    return QAESEncryption::removePadding(plain, QAESEncryption::PKCS7);
}
