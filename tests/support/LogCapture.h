#pragma once

#include "QsLog.h"
#include "QsLogDest.h"
#include "QsLogDestFunctor.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace testsupport {

/// Records the log lines of the process so a test can look for the line a fault must leave.
///
/// Two ways in. instance() attaches one recorder to the logger as the program has it, lets every
/// level through and keeps it for the process; its lines() begin with the level's number and a
/// space. A LogCapture made on the stack starts a fresh logger at the threshold given, records
/// from it and drops that logger again when it goes, so each test starts from the defaults; its
/// lines() are the messages as written. Both fill the same record: clear() between cases.
/// Qt's own messages (qDebug, qWarning, …) are recorded by a LogCapture::QtMessages.
///
/// A recorded line that names a fault no case may leave unseen (kFaultLines) fails the case
/// that is running when it is written, from whichever thread writes it; the program goes on.
class LogCapture {
public:
    /// The texts of the lines that fail the running case: a device context deleted while work
    /// on another thread still held it by a pin. Plain text, so a thread that still logs while
    /// the process ends finds it.
    static constexpr const char* kFaultLines[] = {"A device context was deleted while"};

    /// The process-wide recorder, attached on first use.
    static LogCapture& instance() {
        static LogCapture capture{ProcessWide{}};
        return capture;
    }
    /// Attaches the process-wide recorder once.
    static void install() { (void)instance(); }

    explicit LogCapture(QsLogging::Level threshold = QsLogging::TraceLevel) : m_levelPrefix(false) {
        QsLogging::Logger::destroyInstance();
        clear();
        auto& logger = QsLogging::Logger::instance();
        logger.setLoggingLevel(threshold);
        destination = QsLogging::DestinationFactory::MakeFunctorDestination(&LogCapture::record);
        logger.addDestination(destination);
    }
    ~LogCapture() {
        if (!m_levelPrefix)
            QsLogging::Logger::destroyInstance();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static void clear() {
        QMutexLocker lock(&mutex());
        store().clear();
    }
    /// Whether a line contains the text.
    static bool contains(const QString& text) { return count(text) > 0; }
    /// How many lines contain the text.
    static int count(const QString& text) {
        QMutexLocker lock(&mutex());
        int n = 0;
        for (const Entry& entry : store())
            n += entry.second.contains(text) ? 1 : 0;
        return n;
    }

    QStringList lines() const {
        QMutexLocker lock(&mutex());
        QStringList all;
        for (const Entry& entry : store())
            all << (m_levelPrefix
                        ? QString::number(int(entry.first)) + QLatin1Char(' ') + entry.second
                        : entry.second);
        return all;
    }
    /// Lines that contain the text.
    QStringList matching(const QString& text) const { return lines().filter(text); }
    /// Lines of one level that contain the text.
    QStringList matching(const QString& text, QsLogging::Level level) const {
        const QString prefix = QString::number(int(level)) + QLatin1Char(' ');
        QStringList found;
        for (const QString& line : lines()) {
            if (line.startsWith(prefix) && line.contains(text))
                found << line;
        }
        return found;
    }

    /// The source path a line was logged from, as its log statement wrote it before "@" and the
    /// line number ("src/App/qui/QUIHelper.cpp @ 12"); empty for a line without one.
    static QString sourceOf(const QString& line) {
        static const QRegularExpression source(QStringLiteral("(?:^|\\s)([^\\s@]+) ?@ ?\\d+"));
        return source.match(line).captured(1);
    }
    /// The statement's own items of a line: what follows its source path and line number.
    static QString messageOf(const QString& line) {
        static const QRegularExpression source(QStringLiteral("(?:^|\\s)[^\\s@]+ ?@ ?\\d+ ?"));
        const QRegularExpressionMatch match = source.match(line);
        return match.hasMatch() ? line.mid(match.capturedEnd()) : QString();
    }
    /// The lines whose statement begins with the text.
    QStringList beginning(const QString& text) const {
        QStringList found;
        for (const QString& line : lines()) {
            if (messageOf(line).startsWith(text))
                found << line;
        }
        return found;
    }
    /// The lines that were not logged from a program source whose path below "src/App/" starts
    /// with `path`, given in the log's Windows form ("logic\\businessLogic\\SpeakerFuncImpl")
    /// and compared without regard to case, as that system compares paths.
    static QStringList loggedElsewhere(const QStringList& lines, QString path) {
        path = QStringLiteral("src/App/") + path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        QStringList elsewhere;
        for (const QString& line : lines) {
            if (!sourceOf(line).startsWith(path, Qt::CaseInsensitive))
                elsewhere << line;
        }
        return elsewhere;
    }

    /// The destination a stack-made recorder added to its logger.
    QsLogging::DestinationPtr destination;

    class QtMessages;

private:
    using Entry = std::pair<QsLogging::Level, QString>;
    struct ProcessWide {};

    explicit LogCapture(ProcessWide) : m_levelPrefix(true) {
        QsLogging::Logger::instance().setLoggingLevel(QsLogging::TraceLevel);
        QsLogging::Logger::instance().addDestination(
            QsLogging::DestinationFactory::MakeFunctorDestination(&LogCapture::record));
    }

    static void record(const QString& message, QsLogging::Level level) {
        {
            QMutexLocker lock(&mutex());
            store().append(Entry(level, message));
        }
        for (const char* fault : kFaultLines) {
            if (message.contains(QLatin1String(fault)))
                ADD_FAILURE() << "The log says: " << message.toStdString();
        }
    }
    // Never destroyed: threads the process does not join may still log while it ends.
    static QVector<Entry>& store() {
        static auto* all = new QVector<Entry>;
        return *all;
    }
    static QMutex& mutex() {
        static auto* m = new QMutex;
        return *m;
    }

    const bool m_levelPrefix;
};

/// Records Qt's own messages of the types given (every type by default) while it lives, from any
/// thread; it starts empty and its record stays readable after it goes. With passOn the messages
/// also reach the handler that was there before.
class LogCapture::QtMessages {
public:
    explicit QtMessages(std::initializer_list<QtMsgType> types = {}, bool passOn = false) {
        {
            QMutexLocker lock(&mutex());
            state().lines.clear();
            state().types = 0;
            for (QtMsgType type : types)
                state().types |= 1 << type;
            state().passOn = passOn;
        }
        m_previous = qInstallMessageHandler(&QtMessages::handle);
        QMutexLocker lock(&mutex());
        state().previous = m_previous;
    }
    ~QtMessages() { qInstallMessageHandler(m_previous); }
    QtMessages(const QtMessages&) = delete;
    QtMessages& operator=(const QtMessages&) = delete;

    static QStringList lines() {
        QMutexLocker lock(&mutex());
        return state().lines;
    }
    static QStringList matching(const QString& text) { return lines().filter(text); }
    /// Whether the messages, one a line, contain the text.
    static bool contains(const QString& text) { return lines().join('\n').contains(text); }
    static void clear() {
        QMutexLocker lock(&mutex());
        state().lines.clear();
    }

private:
    struct State {
        QStringList lines;
        int types = 0; // a bit per type, none for every type
        bool passOn = false;
        QtMessageHandler previous = nullptr;
    };
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        QtMessageHandler previous = nullptr;
        {
            QMutexLocker lock(&mutex());
            if (state().types == 0 || (state().types & (1 << type)))
                state().lines << text;
            if (state().passOn)
                previous = state().previous;
        }
        if (previous)
            previous(type, context, text);
    }
    static State& state() {
        static State s;
        return s;
    }
    static QMutex& mutex() {
        static QMutex m;
        return m;
    }

    QtMessageHandler m_previous = nullptr;
};

} // namespace testsupport
