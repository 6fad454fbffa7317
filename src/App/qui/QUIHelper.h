#pragma once

#include <QString>

#include <functional>

/// Static user-interface chores of the windows, dialogs and start-up.
/// The message box is written to the log until the widget library brings the dialog.
class QUIHelper {
public:
    /// A modal message box of the given type; returns the box's result.
    static int showMessageBox(const QString& text, int type = 0);
    /// A modal Yes/No question; Yes is 16384. Until the widget library brings the dialog the
    /// question is logged and answered No, unless an answerer is installed.
    static int showMessageBoxQuestion(const QString& text);
    /// Who answers showMessageBoxQuestion; empty restores the default.
    static void setQuestionAnswerer(std::function<int(const QString&)> answerer);
    /// The UI language list, a JSON array of {"languageCode", "languageName"}: the text of
    /// "/config/language/app_languages.json", or Chinese and English when it is missing or empty.
    static QString readAppLanguages();
    /// With true, local 8-bit texts and text streams become UTF-8.
    static void setCode(bool enable);
    /// The "languageCode" values of "/config/language/app_languages.json", joined with ",";
    /// empty when the file is missing or does not hold a JSON array.
    static QString appLanguageCodes();
};
