#pragma once

#include "QsLogDest.h"

namespace QsLogging {

/// Writes each line to stderr, where a terminal or the journal shows it.
class KESTLE_EXPORT DebugOutputDestination : public Destination {
public:
    void write(const QString& message, Level level) override;
    bool isValid() override { return true; }
};

} // namespace QsLogging
