// Text checks, text forms and random values of AppHelper.
#include "util/AppHelper.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator64>
#include <QRegularExpression>
#include <QTextCodec>
#include <QThread>
#include <QUuid>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {
// Full-width comma, question mark, exclamation mark and ideographic full stop, then ASCII.
const QString kPunctuation = QStringLiteral("，？！。,.?!");

bool wholeMatch(const QRegularExpression& pattern, const QString& text) {
    return pattern.match(text).hasMatch();
}

QByteArray readAllText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QByteArray();
    return file.readAll();
}

void writeAllText(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    file.write(bytes);
}
} // namespace

bool AppHelper::isPagingKey(const QString& name) {
    return QStringLiteral("fromNe,pageIndex,pageSize,totalCount,pageCount,paged").contains(name);
}

bool AppHelper::isInteger(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^-?[0-9]+$"));
    return wholeMatch(pattern, text);
}

bool AppHelper::isNumber(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    return wholeMatch(pattern, text);
}

QString AppHelper::trimLeadingPunctuation(const QString& text) {
    if (!text.isEmpty() && kPunctuation.contains(text.at(0)))
        return text.mid(1);
    return text;
}

QString AppHelper::bytesToText(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return QString();
    return QTextCodec::codecForName("utf-8")->toUnicode(bytes);
}

QString AppHelper::formatDeviceId(const unsigned char* bytes) {
    const auto hex = [bytes](int i) {
        return QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0'));
    };
    return QStringLiteral("%1%2%3%4-%5%6")
        .arg(hex(5), hex(4), hex(3), hex(2), hex(7), hex(6))
        .toUpper();
}

QString AppHelper::valueOr(const QString& a, const QString& b) {
    return a.isNull() ? b : a;
}

int AppHelper::valueOr(int a, int b) {
    return a == INT_MAX ? b : a;
}

double AppHelper::valueOr(double a, double b) {
    return a < std::numeric_limits<double>::max() ? a : b;
}

void AppHelper::assignIfEmpty(QString& target, const QString& value) {
    if (target.isEmpty())
        target = value;
}

void AppHelper::assignIfUnset(int& target, int value) {
    if (target == INT_MAX)
        target = value;
}

void AppHelper::normalize(double& value, double fallback) {
    if (value > -0.000001 && value < 0.000001)
        value = 0;
    else if (!(value < 1e30))
        value = fallback;
}

void AppHelper::parseTable(const QByteArray& text, QVector<QList<QVariant>>& rows) {
    const QList<QByteArray> lines = text.split(';');
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        QList<QVariant> row;
        for (const QByteArray& cell : line.split(','))
            if (!cell.isEmpty())
                row << QVariant(cell.trimmed().toDouble());
        rows << row;
    }
}

void AppHelper::readTable(const QString& path, QVector<QList<QVariant>>& rows) {
    parseTable(readAllText(path), rows);
}

void AppHelper::readList(const QString& path, QStringList& items) {
    const QString text = QString::fromLocal8Bit(readAllText(path));
    for (const QString& item : text.split(QLatin1Char(',')))
        if (!item.isEmpty())
            items << item;
}

void AppHelper::formatTable(const QVector<QList<QVariant>>& rows, QByteArray& out) {
    for (int r = 0; r < rows.size(); ++r) {
        if (r > 0)
            out += ';';
        const QList<QVariant>& row = rows.at(r);
        for (int c = 0; c < row.size(); ++c) {
            if (c > 0)
                out += ',';
            out += row.at(c).toString().toLocal8Bit();
        }
    }
}

void AppHelper::writeTable(const QString& path, const QVector<QList<QVariant>>& rows) {
    QByteArray text;
    formatTable(rows, text);
    writeAllText(path, text);
}

void AppHelper::writeList(const QString& path, const QStringList& items) {
    writeAllText(path, items.join(QLatin1Char(',')).toLocal8Bit());
}

void AppHelper::writeText(const QString& path, const QString& text) {
    writeAllText(path, text.toLocal8Bit());
}

bool AppHelper::isValidEmail(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^[a-zA-Z0-9_.-]+@[a-zA-Z0-9-]+(\\.[a-zA-Z0-9-]+)*\\.[a-zA-Z0-9]{2,6}$"));
    return wholeMatch(pattern, text);
}

bool AppHelper::isValidMobile(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^1(3\\d|4[5-9]|5[0-35-9]|6[567]|7[0-8]|8\\d|9[0-35-9])\\d{8}$"));
    return wholeMatch(pattern, text);
}

QString AppHelper::join(const QStringList& parts, const QString& separator) {
    return parts.join(separator);
}

QString AppHelper::joinNumbers(const QVector<int>& numbers, const QString& separator) {
    QStringList parts;
    parts.reserve(numbers.size());
    for (int n : numbers)
        parts << QString::number(n);
    return parts.join(separator);
}

QString AppHelper::queryValue(const QString& text, const QString& key) {
    const QString needle = key + QLatin1Char('=');
    int at = 0;
    // Only a whole key counts: "id" must not match inside "userid".
    while ((at = text.indexOf(needle, at, Qt::CaseInsensitive)) >= 0) {
        if (at == 0 || text.at(at - 1) == QLatin1Char('&'))
            break;
        ++at;
    }
    if (at < 0)
        return QString();
    const int start = at + needle.size();
    const int end = text.indexOf(QLatin1Char('&'), at);
    return end < 0 ? text.mid(start) : text.mid(start, end - start);
}

QString AppHelper::removePunctuation(const QString& text) {
    QString result = text;
    for (const QChar mark : kPunctuation)
        result.remove(mark);
    return result;
}

QByteArray AppHelper::toUtf8(const QString& text) {
    if (text.isEmpty())
        return QByteArray();
    return QTextCodec::codecForName("utf-8")->fromUnicode(text);
}

QString AppHelper::validUnicode(const QString& text) {
    QString result = text;
    const int size = result.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = result.at(i);
        if (c.isHighSurrogate() && i + 1 < size && result.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            result[i] = QChar::ReplacementCharacter;
    }
    return result;
}

QString AppHelper::xorWithKey(const QString& text, const QString& key) {
    if (text.isEmpty())
        return QString();
    const QByteArray keyBytes = key.toUtf8();
    if (keyBytes.isEmpty())
        return text;
    QByteArray bytes = text.toUtf8();
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes.at(i) ^ keyBytes.at(i % keyBytes.size()));
    // A byte equal to its key byte becomes NUL; the sized form keeps what follows it.
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

QString AppHelper::createUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

double AppHelper::randomInRange(int low, int high, bool includeLow, bool includeHigh) {
    const qint64 lower = includeLow ? qint64(low) : qint64(low) + 1;
    qint64 count = qint64(high) - lower + (includeHigh ? 1 : 0);
    if (count < 0)
        count = 0;
    const quint64 r = QRandomGenerator64::global()->generate() & 0xffffffffULL;
    return double(lower + qint64((quint64(count) * r) >> 32));
}

float AppHelper::randomFloat(float a, float b) {
    return a + float(std::rand() % 100) / 100.0f * std::fabs(b - a);
}

QStringList AppHelper::randomPoints(int count, float x, float y, float width, float height) {
    QStringList points;
    for (int i = 0; i < count; ++i) {
        const float u = float(QRandomGenerator64::global()->generateDouble());
        const float v = float(QRandomGenerator64::global()->generateDouble());
        points << QStringLiteral("%1,%2")
                      .arg(double(x + u * width), 0, 'f', 8)
                      .arg(double(y + v * height), 0, 'f', 8);
    }
    return points;
}

void AppHelper::seedRandom() {
    const QTime now = QTime::currentTime();
    std::srand(unsigned(now.second() * 1000 + now.msec()));
}

void AppHelper::sleepMs(int milliseconds) {
    if (milliseconds > 0)
        QThread::msleep(ulong(milliseconds));
}
