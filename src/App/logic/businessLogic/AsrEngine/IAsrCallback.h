#pragma once

#include "device/ContextContainer.h"

class IAsrEngine;
struct AsrResult;

/// Receiver of an engine's results; the engine that holds it owns it.
class IAsrCallback : public ContextContainer {
public:
    ~IAsrCallback() override;
    virtual void onResult(IAsrEngine* engine, const AsrResult& result) = 0;
};
