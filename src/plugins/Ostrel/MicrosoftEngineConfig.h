#pragma once

#include <QString>

/// The speech service settings the host gave; a running recognition keeps its own copy.
struct MicrosoftEngineConfig {
    QString key;
    QString region;
    QString language;
};
