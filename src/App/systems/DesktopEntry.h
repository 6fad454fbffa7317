#pragma once

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

/// The "[Desktop Entry]" group of a freedesktop.org desktop entry file: read, built and saved.
class DesktopEntry {
public:
    /// Reads the group's keys; an unreadable file or one without the group gives ok false.
    static DesktopEntry read(const QString& path, bool* ok = nullptr);

    /// The value with the format's escapes (\s \n \t \r \\) undone; empty when absent.
    QString value(const QString& key) const;
    bool contains(const QString& key) const;
    /// "true" (any letter case) is true; anything else, or no key, false.
    bool boolValue(const QString& key) const;
    /// Sets a plain text value; it is escaped when written.
    void setValue(const QString& key, const QString& value);

    /// Writes the group atomically, making the folder when needed; false keeps any old file.
    bool write(const QString& path, QString* error = nullptr) const;

    /// One argument of an Exec line as the format writes it: "%" doubled, and in double
    /// quotes (with the characters reserved inside quotes escaped) only when it holds a
    /// reserved character or is empty.
    static QString quoteExecArgument(const QString& argument);
    /// The arguments of an Exec line, with quotes, their escapes and doubled "%" undone.
    static QStringList splitExec(const QString& exec);

private:
    QVector<QPair<QString, QString>> m_entries;
};
