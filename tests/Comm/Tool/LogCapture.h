/*
 * Captures QsLog output for tests. The constructor destroys the logger singleton, clears a
 * process-wide line store under a mutex, and adds a functor destination to a newly created logger
 * at the given level. collect appends each dispatched line under the same mutex, and the
 * destructor destroys the logger again. The store and mutex are function statics, so two live
 * captures share one list, and the newer one clears it.
 */
#pragma once

#include "QsLog.h"
#include "QsLogDestFunctor.h"

#include <QMutex>
#include <QStringList>

namespace testsupport {

/// Collects every line the logger dispatches; installs itself on a fresh logger and drops that
/// logger again when it goes, so each test starts from the defaults.
class LogCapture {
public:
    explicit LogCapture(QsLogging::Level threshold = QsLogging::TraceLevel) {
        QsLogging::Logger::destroyInstance();
        {
            QMutexLocker lock(&mutex());
            // Cleared under the same lock that collect and lines take.
            store().clear();
        }
        auto& logger = QsLogging::Logger::instance();
        logger.setLoggingLevel(threshold);
        // collect is static, so the destination needs no pointer back to this object.
        destination = QsLogging::DestinationFactory::MakeFunctorDestination(&LogCapture::collect);
        logger.addDestination(destination);
    }
    ~LogCapture() { QsLogging::Logger::destroyInstance(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const {
        QMutexLocker lock(&mutex());
        return store();
    }
    bool contains(const QString& text) const {
        const QStringList all = lines();
        for (const QString& line : all)
            if (line.contains(text))
                return true;
        return false;
    }

    QsLogging::DestinationPtr destination;

private:
    static void collect(const QString& line, QsLogging::Level) {
        QMutexLocker lock(&mutex());
        store().append(line);
    }
    static QStringList& store() {
        static QStringList lines;
        return lines;
    }
    static QMutex& mutex() {
        static QMutex m;
        return m;
    }
};

} // namespace testsupport
