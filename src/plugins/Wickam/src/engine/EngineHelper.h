#pragma once

#include "engine/IEngine.h"

/// Builds the engine of a configured engine type.
class EngineHelper {
public:
    /// A new engine owned by the caller, or null for a type without one here.
    static IEngine* createEngine(IEngine::ASREngineType type, const QString& url,
                                 const QString& appId, const QString& appKey,
                                 const QString& appSecret);
};
