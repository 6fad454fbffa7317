/*
 * Reads, edits and writes the "[Desktop Entry]" group of a desktop entry file as an ordered list
 * of key and value pairs, and turns Exec arguments to and from their quoted form. read keeps only
 * keys inside that group, keeps the first of duplicate keys and undoes value escapes. setValue
 * changes a key in place or appends it. write escapes the values again and writes the header and
 * then the pairs in their stored order through a save file. quoteExecArgument and splitExec are a
 * pair: splitting a line built from quoted arguments gives the arguments back.
 */
#include "DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace {
// Compared with the whole trimmed header line in read, and written as the file's first line by
// write.
const QLatin1String kGroup("[Desktop Entry]");

// Undoes the escapes in one pass: "a\sb" becomes "a b", and a backslash that ends the value is
// kept as it is.
QString unescapeValue(const QString& raw) {
    QString out;
    out.reserve(raw.size());
    for (int i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        // The escaped character is consumed too, so two backslashes followed by s read as one
        // backslash and a plain s, not as a space.
        const QChar next = raw.at(++i);
        switch (next.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        default:
            // Escapes the format does not define (such as "\;" of list values) stay as written.
            out += QLatin1Char('\\');
            out += next;
        }
    }
    return out;
}

// Undoes unescapeValue for the backslash and the three control characters; a space is written as a
// plain space, not as \s.
QString escapeValue(const QString& value) {
    QString out;
    out.reserve(value.size() + 8);
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}
} // namespace

DesktopEntry DesktopEntry::read(const QString& path, bool* ok) {
    DesktopEntry entry;
    bool found = false;
    QFile file(path);
    // A file that cannot be opened skips the loop, so found stays false and the entry is empty.
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&file);
        in.setCodec("UTF-8");
        bool inGroup = false;
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            if (line.startsWith(QLatin1Char('['))) {
                // Only keys between this header and the next header are kept; a later repeat of
                // the same header opens the group again.
                inGroup = (line == kGroup);
                found = found || inGroup;
                continue;
            }
            if (!inGroup)
                continue;
            const int eq = line.indexOf(QLatin1Char('='));
            // No "=" (-1) or an empty key (position 0) skips the line; only the first "=" splits,
            // so a value may hold more of them.
            if (eq <= 0)
                continue;
            const QString key = line.left(eq).trimmed();
            // The first of duplicate keys wins, as desktop environments read them.
            if (!entry.contains(key))
                entry.m_entries.append({key, unescapeValue(line.mid(eq + 1).trimmed())});
        }
    }
    // ok reports that the group header was seen, even when the group held no keys.
    if (ok)
        *ok = found;
    return entry;
}

QString DesktopEntry::value(const QString& key) const {
    for (const auto& kv : m_entries)
        if (kv.first == key)
            return kv.second;
    return QString();
}

bool DesktopEntry::contains(const QString& key) const {
    for (const auto& kv : m_entries)
        if (kv.first == key)
            return true;
    return false;
}

bool DesktopEntry::boolValue(const QString& key) const {
    // An absent key gives an empty value, which does not compare equal, so it reads as false.
    return value(key).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// An existing key keeps its position, so a file that is read, changed and written keeps its key
// order.
void DesktopEntry::setValue(const QString& key, const QString& value) {
    for (auto& kv : m_entries) {
        if (kv.first == key) {
            kv.second = value;
            return;
        }
    }
    m_entries.append({key, value});
}

bool DesktopEntry::write(const QString& path, QString* error) const {
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also returns true when the folder already exists.
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot create folder ") + folder;
        return false;
    }
    // Nothing reaches path until commit() moves the temporary file over it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The file gets only this header and the pairs, UTF-8 encoded; comments and other groups are
    // not written back.
    QByteArray text = QByteArray(kGroup.data(), kGroup.size()) + '\n';
    for (const auto& kv : m_entries)
        text += kv.first.toUtf8() + '=' + escapeValue(kv.second).toUtf8() + '\n';
    // A short write returns before commit, so the uncommitted temporary file is thrown away.
    if (file.write(text) != text.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString DesktopEntry::quoteExecArgument(const QString& argument) {
    // The characters the Desktop Entry Specification reserves in an Exec argument.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString plain = argument;
    // A literal percent sign would read as a field code.
    plain.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // An empty argument is quoted so that it stays a separate, empty argument.
    bool needsQuotes = plain.isEmpty();
    for (const QChar c : plain)
        needsQuotes = needsQuotes || reserved.contains(c);
    // Only where the path needs it: the generic xdg-open of xdg-utils takes the first word
    // of the line, quotes included, as the program to run.
    if (!needsQuotes)
        return plain;
    // Example: the argument a b$ becomes "a b\$" and 50% becomes 50%% with no quotes.
    QString out = QStringLiteral("\"");
    for (const QChar c : plain) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

// One pass: outside quotes, spaces and tabs end an argument, and inside quotes a backslash takes
// the next character literally. Example: prog "a b" 5%% gives prog, a b and 5%.
QStringList DesktopEntry::splitExec(const QString& exec) {
    QStringList args;
    QString current;
    bool inQuotes = false;
    bool hasArg = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                current += exec.at(++i);
            } else if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            // Set at the opening quote so that "" still gives an empty argument.
            hasArg = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (hasArg)
                args << current;
            current.clear();
            hasArg = false;
        } else {
            current += c;
            hasArg = true;
        }
    }
    if (hasArg)
        args << current;
    // Percent pairs are undone only after splitting, so field codes such as %u stay as written.
    for (QString& arg : args)
        arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return args;
}
