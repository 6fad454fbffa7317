#pragma once

#include "RestfulResult.h"

#include <QJsonArray>
#include <QMap>
#include <QString>
#include <QVariant>

/// The language queries: the catalogue's language lists, the translation source choice and the
/// user's area; Handle_App registers them. Named after it, since the log lines carry that source.
namespace Handle_AppLanguage {

using Params = QMap<QString, QVariant>;

/// Appends {"value": key, "text": display name} for every language of an engine type.
void engineLanguageList(QJsonArray& array, int engineType);
/// The same for the bindings of an engine category, in the catalogue's order.
void categoryLanguageList(QJsonArray& array, int category);

RestfulResult baiduOcrList(const Params* params);
RestfulResult baiduOcrChanged(const Params* params);
RestfulResult langList(const Params* params);
RestfulResult userArea(const Params* params);
RestfulResult setUserArea(const Params* params);

} // namespace Handle_AppLanguage
