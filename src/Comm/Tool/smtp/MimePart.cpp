/*
 * A part is written as its headers, the transfer-encoding header, an empty line and its content in
 * Base64 lines.
 */
#include "smtp/MimePart.h"

QByteArray MimePart::toBytes() const {
    return headers() + "Content-Transfer-Encoding: base64\r\n\r\n" + base64Lines(content());
}

QByteArray MimePart::encodedWord(const QString& text) {
    bool plain = true;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // '"', '=' and '?' force encoding too, since they could end a quoted parameter or read as
        // encoded-word syntax.
        if (u < 0x20 || u > 0x7e || u == '"' || u == '=' || u == '?') {
            plain = false;
            break;
        }
    }
    if (plain)
        return text.toLatin1();
    return "=?utf-8?B?" + text.toUtf8().toBase64() + "?=";
}

QByteArray MimePart::base64Lines(const QByteArray& bytes) {
    const QByteArray encoded = bytes.toBase64();
    QByteArray out;
    // Reserves two bytes per 76 characters plus two: 100 bytes give 136 characters in lines of 76
    // and 60, so 140 bytes exactly.
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (int i = 0; i < encoded.size(); i += 76) {
        out += encoded.mid(i, 76);
        out += "\r\n";
    }
    return out;
}
