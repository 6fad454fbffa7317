#pragma once

#include "KestleGlobal.h"

#include <QByteArray>
#include <QDebug>
#include <QString>
#include <QStringBuilder>

namespace QsLogging {

/// The items of one log statement, written as QDebug writes them (each item followed by a
/// space, strings and byte arrays quoted), as UTF-8 into one byte array. The plain items of
/// nearly every statement (texts, numbers, characters) are appended directly; anything else,
/// or a text QDebug would escape, is formatted by a QDebug of its own, so every line reads as
/// QDebug would have written it.
class KESTLE_EXPORT LogStream {
public:
    explicit LogStream(QByteArray& utf8) : m_text(utf8) {}
    LogStream(const LogStream&) = delete;
    LogStream& operator=(const LogStream&) = delete;

    LogStream& operator<<(const char* text);
    LogStream& operator<<(const QString& text);
    LogStream& operator<<(QLatin1String text);
    LogStream& operator<<(const QByteArray& bytes);
    LogStream& operator<<(char c);
    LogStream& operator<<(bool value);
    LogStream& operator<<(signed short value) { return appendNumber(qint64(value)); }
    LogStream& operator<<(unsigned short value) { return appendNumber(qint64(value)); }
    LogStream& operator<<(int value) { return appendNumber(qint64(value)); }
    LogStream& operator<<(unsigned int value) { return appendNumber(qint64(value)); }
    LogStream& operator<<(long value) { return appendNumber(qint64(value)); }
    LogStream& operator<<(unsigned long value) { return appendUnsigned(quint64(value)); }
    LogStream& operator<<(long long value) { return appendNumber(qint64(value)); }
    LogStream& operator<<(unsigned long long value) { return appendUnsigned(quint64(value)); }
    template <typename A, typename B> LogStream& operator<<(const QStringBuilder<A, B>& text) {
        return *this << QString(text);
    }
    /// Everything else is formatted as QDebug formats it.
    template <typename T> LogStream& operator<<(const T& value) {
        QString formatted;
        {
            QDebug debug(&formatted);
            debug << value;
        }
        return appendFormatted(formatted);
    }

private:
    LogStream& appendNumber(qint64 value);
    LogStream& appendUnsigned(quint64 value);
    /// An item QDebug has already formatted, its separating space included.
    LogStream& appendFormatted(const QString& formatted);

    QByteArray& m_text;
};

} // namespace QsLogging
