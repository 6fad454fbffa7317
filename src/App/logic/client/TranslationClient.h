#pragma once

#include <QObject>
#include <QString>

#include <functional>

/// The process-wide translation client: translates a text with the engine the language
/// catalogue binds to the target language.
class TranslationClient : public QObject {
    Q_OBJECT
public:
    /// (translation, code: 0 success, anything else a failure, two further texts).
    using Completion =
        std::function<void(const QString& translation, int code, QString, QString)>;

    static TranslationClient* instance();

    virtual void translate(QString text, QString sourceLanguageKey, QString targetLanguageKey,
                           Completion completion);

    /// Puts a client in place of the process's one (not owned; null restores it); returns the
    /// one that was in place.
    static TranslationClient* setInstance(TranslationClient* client);
};
