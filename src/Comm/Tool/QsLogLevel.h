#pragma once

namespace QsLogging {

/// Severity of a log statement; also the logger's threshold.
enum Level { TraceLevel = 0, DebugLevel, InfoLevel, WarnLevel, ErrorLevel, FatalLevel, OffLevel };

} // namespace QsLogging
