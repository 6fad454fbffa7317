/*
 * Gathers every QsLog line of the test process for later inspection. The first call to instance()
 * builds the one capture, raises the logger to trace level and adds a Sink destination. Each write
 * stores "<level number> <message>" under the mutex, and lines() and both matching() calls read a
 * locked copy. Lines logged before that first call are never captured.
 */
#pragma once

#include "QsLog.h"
#include "QsLogDest.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

namespace testsupport {

/// Collects every log line of the process from trace on; clear() between cases.
class LogCapture {
public:
    static LogCapture& instance() {
        static LogCapture capture;
        return capture;
    }

    void clear() {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }

    QStringList lines() const {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }

    /// Lines that contain the text.
    QStringList matching(const QString& text) const { return lines().filter(text); }
    /// Lines of one level that contain the text.
    QStringList matching(const QString& text, QsLogging::Level level) const {
        // For a level whose number is 2 the prefix is "2 ", so a line beginning "12 " does not
        // match.
        const QString prefix = QString::number(int(level)) + QLatin1Char(' ');
        QStringList found;
        for (const QString& line : lines()) {
            if (line.startsWith(prefix) && line.contains(text))
                found << line;
        }
        return found;
    }

private:
    class Sink : public QsLogging::Destination {
    public:
        // The sink reaches the singleton and takes its lock, since logging may come from any
        // thread.
        void write(const QString& message, QsLogging::Level level) override {
            LogCapture& c = LogCapture::instance();
            QMutexLocker lock(&c.m_mutex);
            c.m_lines.append(QString::number(int(level)) + QLatin1Char(' ') + message);
        }
        bool isValid() override { return true; }
    };

    LogCapture() {
        QsLogging::Logger::instance().setLoggingLevel(QsLogging::TraceLevel);
        QsLogging::Logger::instance().addDestination(QsLogging::DestinationPtr(new Sink));
    }

    // Mutable so the const lines() can still lock it.
    mutable QMutex m_mutex;
    QStringList m_lines;
};

} // namespace testsupport
