#pragma once

#include "config/language/Languages.h"

#include <functional>

class IAsrEngine;

/// Makes the speech engine that a language binding names.
class AsrEngineHelper {
public:
    using Factory = std::function<IAsrEngine*(Languages::LanguageSetting* setting)>;

    /// Null when the bound record is no speech engine this program has.
    static IAsrEngine* createEngine(Languages::LanguageSetting* setting);
    /// Seam: makes the engines in place of the bound records (empty restores them).
    static void setFactory(Factory factory);
};
