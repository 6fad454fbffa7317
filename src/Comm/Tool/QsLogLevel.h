#pragma once

#include <QMetaType>

namespace QsLogging {

/// Severity of a log statement; also the logger's threshold.
enum Level { TraceLevel = 0, DebugLevel, InfoLevel, WarnLevel, ErrorLevel, FatalLevel, OffLevel };

} // namespace QsLogging

// Levels travel in queued signals (status messages of the socket clients, log lines).
Q_DECLARE_METATYPE(QsLogging::Level)
