#pragma once

#include "QsLogLevel.h"

#include <QString>

/// Marks whether a scope succeeded: one "Succeeded" line when told so, else "Failed" at its end.
class OutcomeTracker {
public:
    OutcomeTracker(const QString& name, QsLogging::Level level);
    ~OutcomeTracker();
    OutcomeTracker(const OutcomeTracker&) = delete;
    OutcomeTracker& operator=(const OutcomeTracker&) = delete;

    void markSucceeded();

private:
    QsLogging::Level m_level;
    bool m_succeeded = false;
    QString m_name;
};
