/*
 * Keeps a single LogSentry, made on first use and never deleted. Helper::writeToLog only logs a
 * debug line and makes sure that object exists.
 */
#include "util/LogSentry.h"

#include "QsLog.h"

LogSentry* LogSentry::instance() {
    static LogSentry* const sentry = new LogSentry;
    return sentry;
}

void LogSentry::Helper::writeToLog() {
    QLOG_DEBUG() << "LogSentry::Helper::writeToLog";
    LogSentry::instance();
}
