#pragma once

#include "config/language/EngineConfig.h"

/// An engine record whose service is reached through the maker's relay server.
class TranferEngineConfig : public EngineConfig {
public:
    using EngineConfig::EngineConfig;
    bool isTransfer() const override { return true; }
    QString toString(bool detailed) const override;
};
