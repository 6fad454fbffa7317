#pragma once

#include "KestleGlobal.h"
#include "QsLogDest.h"
#include "QsLogLevel.h"
#include "QsLogStream.h"

#include <QDebug>
#include <QSharedPointer>
#include <QString>

#include <memory>

namespace QsLogging {

class LoggerImpl;

/// The one logger of the process, shared by the program and every plug-in it loads.
class KESTLE_EXPORT Logger {
public:
    static Logger& instance();
    static void destroyInstance();
    static Level levelFromLogMessage(const QString& text, bool* ok = nullptr);
    /// One complete statement whose only item is the message; no source position.
    static void writeLog(const QString& message, Level level);

    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void addDestination(QSharedPointer<Destination> destination);
    void setLoggingLevel(Level newLevel);
    Level loggingLevel() const;
    void setIncludeTimestamp(bool e);
    bool includeTimestamp() const;
    void setIncludeLogLevel(bool l);
    bool includeLogLevel() const;

    /// One log statement in the making; its destructor writes the line.
    class KESTLE_EXPORT Helper {
    public:
        explicit Helper(Level logLevel);
        Helper(const Helper& other);
        ~Helper();
        LogStream& stream() { return items; }

    private:
        void writeToLog();

        Level level;
        /// The whole line as UTF-8: room for the level and time first, then the items.
        QByteArray buffer;
        LogStream items;
    };

private:
    Logger();
    /// The line as UTF-8 with its line end, to every destination under one lock.
    void write(const QByteArray& utf8Line, Level level);

    std::unique_ptr<LoggerImpl> d;
};

} // namespace QsLogging

// The threshold test comes first: a suppressed statement evaluates none of its items. A loop
// that runs at most once (rather than if/else) keeps a statement inside an unbraced if/else of
// the caller bound the way it reads.
#define QLOG_AT(lvl)                                                                               \
    for (bool qslogOn_ = QsLogging::Logger::instance().loggingLevel() <= (lvl); qslogOn_;          \
         qslogOn_ = false)                                                                         \
    QsLogging::Logger::Helper(lvl).stream() << __FILE__ << '@' << __LINE__

#define QLOG_TRACE() QLOG_AT(QsLogging::TraceLevel)
#define QLOG_DEBUG() QLOG_AT(QsLogging::DebugLevel)
#define QLOG_INFO() QLOG_AT(QsLogging::InfoLevel)
#define QLOG_WARN() QLOG_AT(QsLogging::WarnLevel)
#define QLOG_ERROR() QLOG_AT(QsLogging::ErrorLevel)
#define QLOG_FATAL() QLOG_AT(QsLogging::FatalLevel)
