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
void appendDecimal(QString& text, quint64 magnitude, bool negative) {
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
    text += QLatin1String(p, int(end - p));
}

} // namespace

LogStream& LogStream::operator<<(const char* text) {
    m_text += QString::fromUtf8(text);
    m_text += QLatin1Char(' ');
    return *this;
}

LogStream& LogStream::operator<<(const QString& text) {
    for (const QChar c : text) {
        if (!plainInQuotes(c.unicode()))
            return appendFormatted(debugText(text));
    }
    m_text += QLatin1Char('"');
    m_text += text;
    m_text += QLatin1String("\" ");
    return *this;
}

LogStream& LogStream::operator<<(QLatin1String text) {
    for (const char c : text) {
        if (!plainByte(c))
            return appendFormatted(debugText(text));
    }
    m_text += QLatin1Char('"');
    m_text += text;
    m_text += QLatin1String("\" ");
    return *this;
}

LogStream& LogStream::operator<<(const QByteArray& bytes) {
    for (const char c : bytes) {
        if (!plainByte(c))
            return appendFormatted(debugText(bytes));
    }
    m_text += QLatin1Char('"');
    m_text += QLatin1String(bytes);
    m_text += QLatin1String("\" ");
    return *this;
}

LogStream& LogStream::operator<<(char c) {
    m_text += QLatin1Char(c);
    m_text += QLatin1Char(' ');
    return *this;
}

LogStream& LogStream::operator<<(bool value) {
    m_text += value ? QLatin1String("true ") : QLatin1String("false ");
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
    m_text += formatted;
    return *this;
}

} // namespace QsLogging
