/*
 * The constructor writes "[LogTracker]Begin " plus the name, and the destructor writes the
 * matching "End" line. Both lines use the stored level, so an object on the stack brackets its
 * scope.
 */
#include "LogTracker.h"

#include "QsLog.h"

LogTracker::LogTracker(const QString& name, QsLogging::Level level) : m_level(level), m_name(name) {
    QsLogging::Logger::writeLog(QStringLiteral("[LogTracker]Begin ") + m_name, m_level);
}

LogTracker::~LogTracker() {
    QsLogging::Logger::writeLog(QStringLiteral("[LogTracker]End ") + m_name, m_level);
}
