/*
 * Turns four settings fields into compact UTF-8 JSON, where enableLight becomes a boolean that is
 * true only for the value 1.
 */
#include "logic/businessLogic/monitor/GameMouseSettings.h"

#include <QJsonDocument>
#include <QJsonObject>

QString GameMouseSettings::settingsJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("dpi"), dpi);
    object.insert(QStringLiteral("dpiIndex"), dpiIndex);
    object.insert(QStringLiteral("rptRateIx"), rptRateIx);
    object.insert(QStringLiteral("enableLight"), enableLight == 1);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
