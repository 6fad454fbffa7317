/*
 * Logs "<name> Succeeded" at most once when marked; if never marked, the destructor logs "<name>
 * Failed". Both lines use the level given at construction.
 */
#include "OutcomeTracker.h"

#include "QsLog.h"

OutcomeTracker::OutcomeTracker(const QString& name, QsLogging::Level level)
    : m_level(level), m_name(name) {}

OutcomeTracker::~OutcomeTracker() {
    if (!m_succeeded)
        QsLogging::Logger::writeLog(m_name + QStringLiteral(" Failed"), m_level);
}

void OutcomeTracker::markSucceeded() {
    // A second mark would only repeat the line.
    if (m_succeeded)
        return;
    m_succeeded = true;
    QsLogging::Logger::writeLog(m_name + QStringLiteral(" Succeeded"), m_level);
}
