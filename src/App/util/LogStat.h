#pragma once

#include "QsLog.h"

#include <QDebug>
#include <QObject>
#include <QString>

/// Turns the error statements that matter to the maker into statistics error events.
class LogStat : public QObject {
    Q_OBJECT
public:
    /// One forwarded statement: the items written into its stream are sent when it ends.
    class Helper {
    public:
        explicit Helper(int level) : m_level(level), m_stream(&m_buffer) {}
        ~Helper();
        Helper(const Helper&) = delete;
        Helper& operator=(const Helper&) = delete;
        QDebug& stream() { return m_stream; }

    private:
        int m_level;
        QString m_buffer;
        QDebug m_stream;
    };

    /// The one forwarder; made on the first call, never deleted.
    static LogStat* instance();
    /// Sends the text as an error event of the level through the current device's page.
    void sendError(const QString& text, int level);
    /// 1 "debug" … 5 "fatal"; anything else "unkown".
    static QString levelName(int level);

    /// Where a forwarded statement's text goes, called on the writing thread. The event needs
    /// the run environment and the statistics above this header, so the start installs it.
    using ErrorSink = void (*)(const QString& text, int level);
    /// Once, before any statement is forwarded; null restores none. Until then a text is dropped.
    static void installErrorSink(ErrorSink sink);

private:
    LogStat() = default;
};

// The error statement that also reaches the statistics: the ERROR line (when the threshold
// allows it), then the same items as an error event whatever the threshold. The items are
// evaluated twice, so they must be free of side effects. They are a chain of << operands, so
// they cannot stand in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define QLOG_ERROR_STAT(items)                                                                     \
    do {                                                                                           \
        QLOG_ERROR() << items;                                                                     \
        LogStat::Helper(QsLogging::ErrorLevel).stream() << items;                                  \
    } while (false)
// NOLINTEND(bugprone-macro-parentheses)
