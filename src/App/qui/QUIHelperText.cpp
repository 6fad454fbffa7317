// QUIHelper's colour, text, byte and settings-file operations.
#include "qui/QUIHelper.h"

#include "util/AppHelper.h"

#include "QsLog.h"

#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QTextEdit>

// Filled on the first call with 15 fixed RGB colours. Later calls return a copy of the same list.
QList<QColor> QUIHelper::presetColors() {
    static QList<QColor> colors;
    if (colors.isEmpty()) {
        const int rgb[][3] = {{0, 176, 180},  {0, 113, 193},  {255, 192, 0},   {72, 103, 149},
                              {185, 87, 86},  {0, 177, 125},  {214, 77, 84},   {71, 164, 233},
                              {34, 163, 169}, {59, 123, 156}, {162, 121, 197}, {72, 202, 245},
                              {0, 150, 121},  {111, 9, 176},  {250, 170, 20}};
        for (const auto& c : rgb)
            colors << QColor(c[0], c[1], c[2]);
    }
    return colors;
}

// Gives the same colours in the same order as "#rrggbb" strings.
QStringList QUIHelper::presetColorNames() {
    QStringList names;
    for (const QColor& color : presetColors())
        names << color.name();
    return names;
}

QColor QUIHelper::pickPresetColor() {
    const QList<QColor> colors = presetColors();
    const int index = int(AppHelper::randomInRange(0, colors.size() - 1, true, true));
    // If the random index falls outside the list, value() falls back to the first colour.
    return colors.value(index, colors.first());
}

// The caller owns count and keeps it across calls. clear wins over pause, and both return an empty
// string without appending. Otherwise the appended line is returned.
QString QUIHelper::appendLogLine(QTextEdit* edit, int type, const QString& message, int maxCount,
                                 int& count, bool clear, bool pause) {
    if (clear) {
        edit->clear();
        count = 0;
        return QString();
    }
    if (pause)
        return QString();
    // Once maxCount lines have been appended, the edit is emptied before the next line, so it
    // never holds more than maxCount lines from this method.
    if (count >= maxCount) {
        edit->clear();
        count = 0;
    }
    QString name;
    // messageTypes, messageTypeNames and messageTypeColors are read as parallel lists at the same
    // index. An unknown type gets an empty name and keeps the edit's current text colour.
    const int at = messageTypes.indexOf(type);
    if (at >= 0) {
        name = messageTypeNames.value(at);
        edit->setTextColor(messageTypeColors.value(at));
    }
    QString text = message;
    // Line breaks are removed so that each message occupies exactly one line in the edit.
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    const QString line =
        QStringLiteral("时间[%1] %2: %3")
            .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss zzz")), name, text);
    edit->append(line);
    ++count;
    return line;
}

// Keeps the part before the first dot and shortens it only when it is longer than maxLength. For
// example, "abcdefgh.txt" with maxLength 5, leftCount 2, rightCount 2 and middle "..." gives
// "ab...gh". The result can still be longer than maxLength.
QString QUIHelper::shortenName(const QString& text, int maxLength, int leftCount, int rightCount,
                               const QString& middle) {
    QString name = text.section(QLatin1Char('.'), 0, 0);
    if (name.length() > maxLength)
        name = QStringLiteral("%1%2%3").arg(name.left(leftCount), middle, name.right(rightCount));
    return name;
}

// The sum wraps modulo 256. For example, bytes 0xFF and 0x02 give 0x01, and empty data gives 0.
quint8 QUIHelper::byteSum(const QByteArray& data) {
    quint8 sum = 0;
    for (char c : data)
        sum = quint8(sum + quint8(c));
    return sum;
}

quint8 QUIHelper::byteXor(const QByteArray& data) {
    quint8 result = 0;
    for (char c : data)
        result ^= quint8(c);
    return result;
}

QString QUIHelper::xorText(const QString& text, char key) {
    // Any key outside 0..126 is replaced by 127.
    if (key < 0 || key > 126)
        key = 127;
    QString source = text;
    // The prefix "@String" plus the next character, and the last character, are dropped. For
    // example, "@String(ab)" of length 11 gives mid(8, 2) = "ab".
    if (source.startsWith(QLatin1String("@String")))
        source = source.mid(8, source.length() - 9);
    QString result;
    result.reserve(source.size());
    for (const QChar c : source) {
        // Characters above 255 do not take part in the XOR and are written as the key itself.
        const char byte = c.unicode() <= 255 ? char(quint8(c.unicode()) ^ quint8(key)) : key;
        // The byte widens as a signed char: 0x80 and above become 0xFF80 and above.
        result.append(QChar(ushort(qint16(qint8(byte)))));
    }
    return result;
}

// A file is incomplete if it is empty or missing, cannot be opened, or has a line with exactly one
// '=' and nothing after it. Lines such as "a=b=c" or "[group]" split into other counts and are
// ignored. The scan stops at the first empty value.
bool QUIHelper::iniValuesComplete(const QString& file) {
    QFile ini(file);
    if (ini.size() == 0 || !ini.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool complete = true;
    while (!ini.atEnd()) {
        QString line = QString::fromUtf8(ini.readLine());
        line.remove(QLatin1Char('\r'));
        line.remove(QLatin1Char('\n'));
        const QStringList parts = line.split(QLatin1Char('='));
        if (parts.size() == 2 && parts.at(1).isEmpty()) {
            QLOG_DEBUG() << QTime::currentTime().toString(QStringLiteral("HH:mm:ss zzz"))
                         << "ini node no value" << parts.at(0);
            complete = false;
            break;
        }
    }
    return complete;
}

// Same test as iniValuesComplete applied to settingsFile, except that it scans to the end and
// calls resetBaseConfig when the file fails.
bool QUIHelper::baseConfigComplete() {
    QFile ini(settingsFile);
    bool complete = ini.size() > 0 && ini.open(QIODevice::ReadOnly | QIODevice::Text);
    while (complete && !ini.atEnd()) {
        QString line = QString::fromUtf8(ini.readLine());
        line.remove(QLatin1Char('\r'));
        line.remove(QLatin1Char('\n'));
        const QStringList parts = line.split(QLatin1Char('='));
        if (parts.size() == 2 && parts.at(1).isEmpty())
            complete = false;
    }
    if (!complete)
        resetBaseConfig();
    return complete;
}

void QUIHelper::resetBaseConfig() {
    QSettings set(settingsFile, QSettings::IniFormat);
    set.beginGroup(QStringLiteral("BaseConfig"));
    set.endGroup();
}

void QUIHelper::loadBaseConfig() {
    // Reading is skipped when the file is incomplete, because baseConfigComplete has already
    // called resetBaseConfig for that case.
    if (!baseConfigComplete())
        return;
    QSettings set(settingsFile, QSettings::IniFormat);
    set.beginGroup(QStringLiteral("BaseConfig"));
    set.endGroup();
}

void QUIHelper::saveBaseConfig() {
    QSettings set(settingsFile, QSettings::IniFormat);
    set.beginGroup(QStringLiteral("BaseConfig"));
    set.endGroup();
}
