#pragma once

#include "engine/AsrResult.h"

class IEngine;

/// Receives an engine's results besides its signal; owned by the engine it is set on.
class IEngineCallback {
public:
    virtual ~IEngineCallback() = default;
    virtual void onResult(IEngine* engine, const AsrResult& result) = 0;
};
