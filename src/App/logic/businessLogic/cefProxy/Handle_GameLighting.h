#pragma once

#include "RestfulResult.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

/// The gaming mouse's lighting queries (Handle_GameLighting.cpp): on and off, effect and colour,
/// speed, reset. Handle_Game registers them; named after it, since every log line of the
/// gaming-mouse queries starts with its source path.
namespace Handle_GameLighting {

using Params = QMap<QString, QVariant>;

QStringList effectList();
QStringList colorList();
QStringList speedList();
RestfulResult lightingOnOff(const Params* params);
RestfulResult setLightingOnOff(const Params* params);
RestfulResult showLightingEffect(const Params* params);
RestfulResult lightingEffect(const Params* params);
RestfulResult setLightingEffect(const Params* params);
RestfulResult lightingSpeed(const Params* params);
RestfulResult setLightingSpeed(const Params* params);
RestfulResult resetLightingEffect(const Params* params);

} // namespace Handle_GameLighting
