/*
 * Formats a result for log lines and builds one from a text tagged with its type.
 */
#include "logic/businessLogic/AsrEngine/AsrResult.h"

QString AsrResult::toString() const {
    // Every part starts with a comma: text and finishText "hi", isCorrectFinish true and isFinish
    // 1 print ",text : hi,finishText : hi,isCorrectFinish : true,isFinish : 1".
    const QString part = QStringLiteral(",%1 : %2");
    return part.arg(QStringLiteral("text"), text) +
           part.arg(QStringLiteral("finishText"), finishText) +
           part.arg(QStringLiteral("isCorrectFinish"),
                    isCorrectFinish ? QStringLiteral("true") : QStringLiteral("false")) +
           part.arg(QStringLiteral("isFinish"), QString::number(isFinish));
}

AsrResult AsrResult::fromTypedText(int type, const QString& text) {
    AsrResult result;
    // Type 0 is interim text only, type 1 a finished sentence; any other type returns the result
    // untouched.
    if (type == 0) {
        result.text = text;
    } else if (type == 1) {
        result.text = text;
        result.finishText = text;
        result.isCorrectFinish = true;
    }
    return result;
}
