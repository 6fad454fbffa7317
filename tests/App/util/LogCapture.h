#pragma once

#include "QsLog.h"

#include <QStringList>

#include <mutex>

/// Records every log line of the process so a test can look for the line a fault must leave.
class LogCapture {
public:
    /// Attaches the recorder once and lets every level through.
    static void install() {
        static const bool installed = [] {
            QsLogging::Logger::instance().addDestination(
                QsLogging::DestinationFactory::MakeFunctorDestination(&record));
            QsLogging::Logger::instance().setLoggingLevel(QsLogging::TraceLevel);
            return true;
        }();
        (void)installed;
    }
    static void clear() {
        std::lock_guard<std::mutex> lock(mutex());
        lines().clear();
    }
    static bool contains(const QString& fragment) {
        std::lock_guard<std::mutex> lock(mutex());
        for (const QString& line : lines())
            if (line.contains(fragment))
                return true;
        return false;
    }

    static int count(const QString& fragment) {
        std::lock_guard<std::mutex> lock(mutex());
        int n = 0;
        for (const QString& line : lines())
            n += line.contains(fragment) ? 1 : 0;
        return n;
    }

private:
    static void record(const QString& message, QsLogging::Level) {
        std::lock_guard<std::mutex> lock(mutex());
        lines() << message;
    }
    static QStringList& lines() {
        static QStringList all;
        return all;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
};
