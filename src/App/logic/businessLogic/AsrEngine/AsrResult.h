#pragma once

#include <QMetaType>
#include <QString>

/// One recognition reply of a speech engine, as the workflow consumes it.
struct AsrResult {
    QString text;
    QString finishText;
    bool isCorrectFinish = false;
    /// -1 not set by the engine, 0 the utterance goes on, 1 last result of the utterance.
    int isFinish = -1;
    QString content;

    QString toString() const;

    /// A speech plug-in's message: type 0 a partial text, 1 a final one, anything else none.
    static AsrResult fromTypedText(int type, const QString& text);
};

Q_DECLARE_METATYPE(AsrResult)
