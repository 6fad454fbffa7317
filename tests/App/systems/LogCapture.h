#pragma once

#include "QsLog.h"
#include "QsLogDest.h"

#include <QMutex>
#include <QStringList>

/// Collects the logger's lines so that tests can look for what was written.
class LogCapture : public QsLogging::Destination {
public:
    /// Adds the one capture to the logger (first call only) at the given threshold.
    static LogCapture& install(QsLogging::Level level = QsLogging::TraceLevel)
    {
        static LogCapture* capture = [] {
            auto* c = new LogCapture;
            QsLogging::Logger::instance().addDestination(QsLogging::DestinationPtr(c));
            return c;
        }();
        QsLogging::Logger::instance().setLoggingLevel(level);
        return *capture;
    }

    void write(const QString& message, QsLogging::Level) override
    {
        QMutexLocker lock(&m_mutex);
        m_lines << message;
    }
    bool isValid() override { return true; }

    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }
    QStringList lines()
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    int count(const QString& text)
    {
        int n = 0;
        for (const QString& line : lines())
            n += line.contains(text) ? 1 : 0;
        return n;
    }
    bool contains(const QString& text) { return count(text) > 0; }
    QString all() { return lines().join(QLatin1Char('\n')); }

private:
    LogCapture() = default;
    QMutex m_mutex;
    QStringList m_lines;
};
