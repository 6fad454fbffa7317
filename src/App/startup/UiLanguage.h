#pragma once

#include <QLocale>
#include <QString>

/// Settles the language of the native user interface at start: the system locale picks one of
/// the listed UI languages when the user has chosen none, then its texts are loaded.
class UiLanguage {
public:
    UiLanguage() = delete;

    /// The code for a system language among the comma-separated listed codes: the system's own
    /// when listed, else "en" when listed, else the first listed item.
    static QString choose(QLocale::Language systemLanguage, const QString& listedCodes);
    /// The start-up step: asks for the next list, chooses from the stored list when the setting
    /// is empty, stores the choice and loads the texts of the set language.
    static void apply();
};
