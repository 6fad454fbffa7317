// Text checks and text forms.
#include "util/AppHelperText.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextCodec>

#include <climits>
#include <limits>

namespace {
// Full-width comma, question mark, exclamation mark and ideographic full stop, then ASCII.
const QString kPunctuation = QStringLiteral("，？！。,.?!");

// match() searches anywhere in the text, so only the ^ and $ anchors in each pattern make this a
// whole-text test.
bool wholeMatch(const QRegularExpression& pattern, const QString& text) {
    return pattern.match(text).hasMatch();
}

QByteArray readAllText(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives the same empty result as an empty file.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QByteArray();
    return file.readAll();
}

void writeAllText(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Text mode turns "\n" into the platform's line end on writing; a failed open drops the bytes
    // without a sign.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    file.write(bytes);
}
} // namespace

bool AppHelperText::isPagingKey(const QString& name) {
    return QStringLiteral("fromNe,pageIndex,pageSize,totalCount,pageCount,paged").contains(name);
}

bool AppHelperText::isInteger(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^-?[0-9]+$"));
    return wholeMatch(pattern, text);
}

bool AppHelperText::isNumber(const QString& text) {
    // "-1.5" and "12" match, while "1.", ".5" and "+1" do not: a dot needs digits on both sides
    // and only a minus sign is allowed.
    static const QRegularExpression pattern(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    return wholeMatch(pattern, text);
}

QString AppHelperText::trimLeadingPunctuation(const QString& text) {
    // Only one leading mark goes, so "，，x" becomes "，x"; removePunctuation removes every mark
    // anywhere.
    if (!text.isEmpty() && kPunctuation.contains(text.at(0)))
        return text.mid(1);
    return text;
}

QString AppHelperText::bytesToText(const QByteArray& bytes) {
    // Empty input gives a null QString, not just an empty one.
    if (bytes.isEmpty())
        return QString();
    return QTextCodec::codecForName("utf-8")->toUnicode(bytes);
}

QString AppHelperText::formatDeviceId(const unsigned char* bytes) {
    // bytes must point at eight or more; indexes 2 to 7 are read, each as two hex digits, so a
    // byte 0x0a at index 5 opens the result with "0A".
    const auto hex = [bytes](int i) {
        return QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0'));
    };
    return QStringLiteral("%1%2%3%4-%5%6")
        .arg(hex(5), hex(4), hex(3), hex(2), hex(7), hex(6))
        .toUpper();
}

QString AppHelperText::valueOr(const QString& a, const QString& b) {
    return a.isNull() ? b : a;
}

int AppHelperText::valueOr(int a, int b) {
    // INT_MAX marks an unset int, as in assignIfUnset.
    return a == INT_MAX ? b : a;
}

double AppHelperText::valueOr(double a, double b) {
    // NaN fails the comparison, so NaN and the largest double both yield b.
    return a < std::numeric_limits<double>::max() ? a : b;
}

void AppHelperText::assignIfEmpty(QString& target, const QString& value) {
    if (target.isEmpty())
        target = value;
}

void AppHelperText::assignIfUnset(int& target, int value) {
    if (target == INT_MAX)
        target = value;
}

void AppHelperText::normalize(double& value, double fallback) {
    // 5e-7 becomes 0; values of 1e30 or more, and NaN, become the fallback.
    if (value > -0.000001 && value < 0.000001)
        value = 0;
    else if (!(value < 1e30))
        value = fallback;
}

void AppHelperText::parseTable(const QByteArray& text, QVector<QList<QVariant>>& rows) {
    // Rows are appended to what rows already holds; "1,2;;3" adds [1,2] and [3], the empty row and
    // any empty cell skipped, and a cell that is no number becomes 0.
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

void AppHelperText::readTable(const QString& path, QVector<QList<QVariant>>& rows) {
    parseTable(readAllText(path), rows);
}

void AppHelperText::readList(const QString& path, QStringList& items) {
    // The file is decoded in the local 8-bit encoding, the one writeList writes in; empty items
    // are dropped.
    const QString text = QString::fromLocal8Bit(readAllText(path));
    for (const QString& item : text.split(QLatin1Char(',')))
        if (!item.isEmpty())
            items << item;
}

void AppHelperText::formatTable(const QVector<QList<QVariant>>& rows, QByteArray& out) {
    // The text is appended to out without clearing it; [[1,2],[3]] gives "1,2;3", the form
    // parseTable reads back.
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

void AppHelperText::writeTable(const QString& path, const QVector<QList<QVariant>>& rows) {
    QByteArray text;
    formatTable(rows, text);
    writeAllText(path, text);
}

void AppHelperText::writeList(const QString& path, const QStringList& items) {
    writeAllText(path, items.join(QLatin1Char(',')).toLocal8Bit());
}

void AppHelperText::writeText(const QString& path, const QString& text) {
    writeAllText(path, text.toLocal8Bit());
}

bool AppHelperText::isValidEmail(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^[a-zA-Z0-9_.-]+@[a-zA-Z0-9-]+(\\.[a-zA-Z0-9-]+)*\\.[a-zA-Z0-9]{2,6}$"));
    return wholeMatch(pattern, text);
}

bool AppHelperText::isValidMobile(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^1(3\\d|4[5-9]|5[0-35-9]|6[567]|7[0-8]|8\\d|9[0-35-9])\\d{8}$"));
    return wholeMatch(pattern, text);
}

QString AppHelperText::join(const QStringList& parts, const QString& separator) {
    return parts.join(separator);
}

QString AppHelperText::joinNumbers(const QVector<int>& numbers, const QString& separator) {
    QStringList parts;
    parts.reserve(numbers.size());
    for (int n : numbers)
        parts << QString::number(n);
    return parts.join(separator);
}

QString AppHelperText::queryValue(const QString& text, const QString& key) {
    const QString needle = key + QLatin1Char('=');
    int at = 0;
    // Only a whole key counts: "id" must not match inside "userid".
    while ((at = text.indexOf(needle, at, Qt::CaseInsensitive)) >= 0) {
        // For "userid=5&id=7" and key "id", the hit at 4 follows 'r' and is passed over; the hit
        // at 9 follows '&', so start is 12, no '&' follows and the result is "7". Keys match
        // case-insensitively.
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

QString AppHelperText::removePunctuation(const QString& text) {
    QString result = text;
    for (const QChar mark : kPunctuation)
        result.remove(mark);
    return result;
}

QByteArray AppHelperText::toUtf8(const QString& text) {
    if (text.isEmpty())
        return QByteArray();
    return QTextCodec::codecForName("utf-8")->fromUnicode(text);
}

QString AppHelperText::validUnicode(const QString& text) {
    QString result = text;
    const int size = result.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = result.at(i);
        // A high surrogate followed by a low one is a valid pair and is stepped over together;
        // every other surrogate stands alone and is replaced.
        if (c.isHighSurrogate() && i + 1 < size && result.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            result[i] = QChar::ReplacementCharacter;
    }
    return result;
}

QString AppHelperText::xorWithKey(const QString& text, const QString& key) {
    if (text.isEmpty())
        return QString();
    const QByteArray keyBytes = key.toUtf8();
    // The key bytes repeat over the text: with a 2-byte key, text byte 3 uses key byte 1; an empty
    // key leaves the text unchanged.
    if (keyBytes.isEmpty())
        return text;
    QByteArray bytes = text.toUtf8();
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes.at(i) ^ keyBytes.at(i % keyBytes.size()));
    // A byte equal to its key byte becomes NUL; the sized form keeps what follows it.
    return QString::fromUtf8(bytes.constData(), bytes.size());
}
