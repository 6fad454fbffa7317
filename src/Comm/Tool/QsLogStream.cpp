#include "QsLogStream.h"

namespace QsLogging {

namespace {

// QDebug writes these characters of a quoted text as they are; any other makes it escape.
inline bool plainInQuotes(ushort c) {
    if (c < 0x80)
        return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
    return QChar::isPrint(c); // surrogates are not printable, so pairs are escaped too
}

inline bool plainByte(char c) {
    const auto u = uchar(c);
    return u >= 0x20 && u < 0x7f && c != '"' && c != '\\';
}

template <typename T> QString debugText(const T& value) {
    QString formatted;
    QDebug debug(&formatted);
    debug << value;
    return formatted;
}

// Decimal digits, as QTextStream writes an integer in the C locale.
void appendDecimal(QByteArray& text, quint64 magnitude, bool negative) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    *--p = ' ';
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (negative)
        *--p = '-';
    text.append(p, int(end - p));
}

} // namespace

LogStream& LogStream::operator<<(const char* text) {
    if (text) {
        const char* p = text;
        while (*p && uchar(*p) < 0x80)
            ++p;
        // Anything beyond ASCII goes through the decoder, so a malformed sequence is written
        // as the replacement character, as a text made from it would be.
        if (*p)
            m_text += QString::fromUtf8(text).toUtf8();
        else
            m_text.append(text, int(p - text));
    }
    m_text += ' ';
    return *this;
}

LogStream& LogStream::operator<<(const QString& text) {
    bool ascii = true;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (!plainInQuotes(u))
            return appendFormatted(debugText(text));
        ascii = ascii && u < 0x80;
    }
    m_text += '"';
    if (ascii) {
        const int start = m_text.size();
        m_text.resize(start + text.size());
        char* out = m_text.data() + start;
        for (const QChar c : text)
            *out++ = char(c.unicode());
    } else {
        m_text += text.toUtf8();
    }
    m_text += "\" ";
    return *this;
}

LogStream& LogStream::operator<<(QLatin1String text) {
    for (const char c : text) {
        if (!plainByte(c))
            return appendFormatted(debugText(text));
    }
    // Only ASCII passes, which is its own UTF-8.
    m_text += '"';
    m_text.append(text.data(), text.size());
    m_text += "\" ";
    return *this;
}

LogStream& LogStream::operator<<(const QByteArray& bytes) {
    for (const char c : bytes) {
        if (!plainByte(c))
            return appendFormatted(debugText(bytes));
    }
    m_text += '"';
    m_text += bytes;
    m_text += "\" ";
    return *this;
}

LogStream& LogStream::operator<<(char c) {
    // A char is a Latin-1 character, as QDebug takes it.
    const auto u = uchar(c);
    if (u < 0x80) {
        m_text += c;
    } else {
        m_text += char(0xc0 | (u >> 6));
        m_text += char(0x80 | (u & 0x3f));
    }
    m_text += ' ';
    return *this;
}

LogStream& LogStream::operator<<(bool value) {
    m_text += value ? "true " : "false ";
    return *this;
}

LogStream& LogStream::appendNumber(qint64 value) {
    const bool negative = value < 0;
    appendDecimal(m_text, negative ? 0 - quint64(value) : quint64(value), negative);
    return *this;
}

LogStream& LogStream::appendUnsigned(quint64 value) {
    appendDecimal(m_text, value, false);
    return *this;
}

LogStream& LogStream::appendFormatted(const QString& formatted) {
    m_text += formatted.toUtf8();
    return *this;
}

} // namespace QsLogging
