/*
 * Gathers every message the QsLog logger emits into a mutex-guarded list that tests search. The
 * first instance() call builds the singleton, and its constructor registers write() as a logger
 * destination exactly once. write() goes back through instance() to append, and clear() empties
 * the list between tests.
 */
#pragma once

#include "QsLog.h"
#include "QsLogDest.h"

#include <QMutex>
#include <QStringList>

namespace testhttp {

/// Collects the process logger's lines for a test; install once, clear per test.
class LogCapture {
public:
    static LogCapture& instance()
    {
        static LogCapture capture;
        return capture;
    }

    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }

    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }

    // Works on the copy that lines() takes under the lock, so the loop runs unlocked; a line
    // containing the text twice still counts once.
    int count(const QString& text) const
    {
        int n = 0;
        for (const QString& line : lines())
            if (line.contains(text))
                ++n;
        return n;
    }

    bool contains(const QString& text) const { return count(text) > 0; }

private:
    LogCapture()
    {
        QsLogging::Logger::instance().addDestination(
            QsLogging::DestinationFactory::MakeFunctorDestination(&LogCapture::write));
    }

    static void write(const QString& message, QsLogging::Level)
    {
        LogCapture& self = instance();
        QMutexLocker lock(&self.m_mutex);
        self.m_lines.append(message);
    }

    mutable QMutex m_mutex;
    QStringList m_lines;
};

} // namespace testhttp
