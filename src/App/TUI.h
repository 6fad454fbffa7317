#pragma once

#include <QMap>
#include <QObject>
#include <QString>

/// Translation context of the program's UI words, and the table of keyed UI texts.
class TUI : public QObject {
    Q_OBJECT
public:
    static QMap<QString, QString> translations;
    /// Fills the keyed table anew in the current UI language.
    static void initTranslations();
    /// The keyed table's text, else the language text with the key as its default.
    static QString text(const QString& key);
};
