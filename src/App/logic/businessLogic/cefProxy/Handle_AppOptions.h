#pragma once

#include "RestfulResult.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

/// The selector lists of the device pages and the two setters that write the current device's
/// record; Handle_App registers them. Named after it, since the log lines carry that source.
namespace Handle_AppOptions {

using Params = QMap<QString, QVariant>;

/// Sets object[key] to a selector list {"key": label, "value": value}: integers stay numbers,
/// texts lose one leading "#", anything else is null.
void appendOptionList(QJsonObject& object, const QString& key, const QStringList& labels,
                      const QList<QVariant>& values);

RestfulResult outputMode(const Params* params);
RestfulResult fingerSwingSetting(const Params* params);
RestfulResult setFingerSwingSetting(const Params* params);
RestfulResult subtitleSetting(const Params* params);
RestfulResult lightSetting(const Params* params);
RestfulResult lightPenSetting(const Params* params);
RestfulResult setLightSetting(const Params* params);

} // namespace Handle_AppOptions
