#pragma once

#include "config/language/Languages.h"

class IAsrEngine;

/// Makes the speech engine that a language binding names.
class AsrEngineHelper {
public:
    /// Null when the bound record is no speech engine this program has.
    static IAsrEngine* createEngine(Languages::LanguageSetting* setting);
};
