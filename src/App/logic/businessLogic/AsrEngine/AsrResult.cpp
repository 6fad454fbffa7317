#include "logic/businessLogic/AsrEngine/AsrResult.h"

QString AsrResult::toString() const
{
    const QString part = QStringLiteral(",%1 : %2");
    return part.arg(QStringLiteral("text"), text)
           + part.arg(QStringLiteral("finishText"), finishText)
           + part.arg(QStringLiteral("isCorrectFinish"),
                      isCorrectFinish ? QStringLiteral("true") : QStringLiteral("false"))
           + part.arg(QStringLiteral("isFinish"), QString::number(isFinish));
}
