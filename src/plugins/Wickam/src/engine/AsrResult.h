#pragma once

#include <QMetaType>
#include <QString>

/// One recognition update an engine reports: the text to show now and what became final.
struct AsrResult {
    QString text;
    QString finishText;
    bool isCorrectFinish = false;
    /// 1 when the service marked the end of the utterance.
    int isFinish = -1;
    /// Everything recognised since the last clean; filled for the callback only.
    QString content;

    /// The log form: ",text : …,finishText : …,isCorrectFinish : …,isFinish : …".
    QString toString() const;
};

Q_DECLARE_METATYPE(AsrResult)
