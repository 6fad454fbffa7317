#pragma once

#include "QsLogLevel.h"

#include <QString>

/// Marks where a scope begins and ends with a pair of log lines at one level.
class LogTracker {
public:
    LogTracker(const QString& name, QsLogging::Level level);
    ~LogTracker();
    LogTracker(const LogTracker&) = delete;
    LogTracker& operator=(const LogTracker&) = delete;

private:
    QsLogging::Level m_level;
    QString m_name;
};
