/*
 * Gathers every message the QsLog logger emits into one process-wide list, so tests can ask
 * whether, or how often, a text was logged. install registers collect as a functor destination and
 * lowers the threshold to trace, so that nothing is filtered out. contains, count and collect all
 * take the same mutex, so that a lookup never reads the list while a line is appended. Nothing
 * ever clears the list, so lines from earlier tests stay visible.
 */
#pragma once

#include "QsLog.h"

#include <QString>
#include <QStringList>

#include <mutex>

/// Collects the logger's lines so tests can look for a text.
class LogCapture {
public:
    /// Installs the collecting destination once and opens every level.
    static void install() {
        // A function-local static is initialised exactly once, even with concurrent callers, so
        // repeated install calls never add a second destination that would record every line
        // twice.
        static const bool installed = [] {
            QsLogging::Logger::instance().setLoggingLevel(QsLogging::TraceLevel);
            QsLogging::Logger::instance().addDestination(
                QsLogging::DestinationFactory::MakeFunctorDestination(&LogCapture::collect));
            return true;
        }();
        (void)installed;
    }

    static bool contains(const QString& text) {
        std::lock_guard<std::mutex> lock(mutex());
        for (const auto& line : lines())
            if (line.contains(text))
                return true;
        return false;
    }

    // Counts matching lines, not occurrences: a line holding the text twice adds one.
    static int count(const QString& text) {
        std::lock_guard<std::mutex> lock(mutex());
        int found = 0;
        for (const auto& line : lines())
            if (line.contains(text))
                ++found;
        return found;
    }

private:
    static void collect(const QString& message, QsLogging::Level) {
        std::lock_guard<std::mutex> lock(mutex());
        lines().append(message);
    }
    // Function-local statics are built on first use, so collect works even if logging starts
    // before other statics exist.
    static std::mutex& mutex() {
        static std::mutex shared;
        return shared;
    }
    static QStringList& lines() {
        static QStringList shared;
        return shared;
    }
};
