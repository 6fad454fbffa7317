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
};

Q_DECLARE_METATYPE(AsrResult)
