/*
 * Appends four ",name : value" pieces. The flag prints as true or false and isFinish as a number,
 * so an unset result shows -1.
 */
#include "engine/AsrResult.h"

QString AsrResult::toString() const {
    const QString pattern = QStringLiteral(",%1 : %2");
    return QString() + pattern.arg(QStringLiteral("text"), text) +
           pattern.arg(QStringLiteral("finishText"), finishText) +
           pattern.arg(QStringLiteral("isCorrectFinish"),
                       isCorrectFinish ? QStringLiteral("true") : QStringLiteral("false")) +
           pattern.arg(QStringLiteral("isFinish"), QString::number(isFinish));
}
