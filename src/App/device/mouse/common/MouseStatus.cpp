/*
 * Serialises one mouse status into a single compact JSON object string for the device pages.
 */
#include "device/mouse/common/MouseStatus.h"

#include <QJsonDocument>
#include <QJsonObject>

QString MouseStatus::toJson() const {
    // enableLight starts at -1; only 1 becomes true, so both the unset -1 and 0 read as false.
    const QJsonObject object{
        {QStringLiteral("iC"), iC},
        {QStringLiteral("dpi"), dpi},
        {QStringLiteral("dpiIndex"), dpiIndex},
        {QStringLiteral("enableOpenUrl"), enableOpenUrl},
        {QStringLiteral("enableLight"), enableLight == 1},
        {QStringLiteral("isBlueTooth"), isBlueTooth},
        {QStringLiteral("battery"), battery},
    };
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
