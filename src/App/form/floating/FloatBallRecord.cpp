/*
 * Turns the float ball's meeting record into one compact JSON object, the form in which each
 * meeting event reaches the main window's page.
 */
#include "form/floating/FloatBallRecord.h"

#include <QJsonDocument>
#include <QJsonObject>

QString FloatBallRecord::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("filePath"), filePath);
    object.insert(QStringLiteral("title"), title);
    object.insert(QStringLiteral("content"), content);
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("duration"), duration);
    object.insert(QStringLiteral("timestamp"), timestamp);
    object.insert(QStringLiteral("status"), status);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
