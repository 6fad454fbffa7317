/*
 * Tests the QsLogging Logger. It covers how the level and timestamp flags shape a line's prefix,
 * the source path and line a statement records, and the local-time stamp. It also covers the
 * threshold that both filters statements and skips evaluating their items, parsing a level from
 * text, writeLog, and dispatch to destinations. Most tests use LogCapture, which takes a threshold
 * and whose lines() gives the captured lines. Others reset the singleton with destroyInstance and
 * attach their own file or functor destinations. Because the logger is one instance shared by the
 * process, each test sets the flags it relies on instead of trusting earlier state.
 */
#include "QsLog.h"
#include "QsLogDestFile.h"
#include "support/LogCapture.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace QsLogging;
using testsupport::LogCapture;

namespace {

// Matches a stamp shaped yyyy-MM-ddThh:mm:ss.zzz, 23 characters, the same span the time-stamp test
// reads back.
const QString kTime = QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}");

/// A statement level and the text its line shows for it.
struct LayoutCase {
    // Cast to Level when used, so values outside the enum, such as 7, reach the logger.
    int level;
    // Expected level text, already padded with a blank to five characters where shorter.
    const char* levelText;
};

// Levels outside 0..6 print as INFO; level 6 (off) prints an empty text.
const LayoutCase kLayoutCases[] = {
    {0, "TRACE"}, {1, "DEBUG"}, {2, "INFO "}, {3, "WARN "},
    {4, "ERROR"}, {5, "FATAL"}, {6, ""},      {7, "INFO "},
};

} // namespace

// Runs both flags over every case. For level 3 with both flags on, the line is "[WARN  <stamp> ]
// body 7 ", and with both off it is "[] body 7 ".
TEST(LoggerLayout, LevelAndTimeFlagsShapeTheLinePrefix) {
    for (bool withLevel : {false, true}) {
        for (bool withTime : {false, true}) {
            for (const LayoutCase& c : kLayoutCases) {
                SCOPED_TRACE(testing::Message() << "level " << c.level << " withLevel " << withLevel
                                                << " withTime " << withTime);
                // The lowest threshold, so each case, including levels 6 and 7, yields exactly one
                // line.
                LogCapture capture(TraceLevel);
                Logger::instance().setIncludeLogLevel(withLevel);
                Logger::instance().setIncludeTimestamp(withTime);
                // Helper is used without the QLOG macros, so no source path or line is added and
                // the body follows the bracket directly.
                Logger::Helper(static_cast<Level>(c.level)).stream() << "body" << 7;

                QString pattern = QStringLiteral("^\\[");
                if (withLevel)
                    pattern += QRegularExpression::escape(QLatin1String(c.levelText)) + ' ';
                if (withTime)
                    pattern += kTime + ' ';
                // Each item is followed by a blank, so the line ends with one.
                pattern += QStringLiteral("\\] body 7 $");
                const QStringList lines = capture.lines();
                ASSERT_EQ(lines.size(), 1);
                EXPECT_TRUE(QRegularExpression(pattern).match(lines.first()).hasMatch())
                    << lines.first().toStdString() << " !~ " << pattern.toStdString();
            }
        }
    }
}

TEST(LoggerLayout, StatementStartsWithSourcePathAndLineAndQuotesStrings) {
    LogCapture capture;
    Logger::instance().setIncludeTimestamp(false);
    // __LINE__ + 1 is the line of the statement below, which must stay right after this one.
    const int line = __LINE__ + 1;
    QLOG_WARN() << "send eror event to statistic:" << QStringLiteral("a\"b");
    const QStringList lines = capture.lines();
    ASSERT_EQ(lines.size(), 1);
    // The path is relative to the source root, whatever folder the tree was built in.
    EXPECT_EQ(lines.first(),
              QStringLiteral("[WARN  ] tests/Comm/Tool/LoggerTest.cpp @ %1 send eror "
                             "event to statistic: \"a\\\"b\" ")
                  .arg(line));
}

// Logs from a thread that never logged before, after changing TZ. The stamp is read at offset 7,
// past "[" and the six characters "INFO  ", for 23 characters. It must lie within 5000 ms of the
// current local time, so a stamp off by the zone's eight hours fails.
TEST(LoggerLayout, TimeStampIsTheCurrentLocalTime) {
    // A zone eight hours east of UTC, so a stamp in UTC or in a stale zone shows.
    const QByteArray previousZone = qgetenv("TZ");
    qputenv("TZ", "XYZ-8");
    LogCapture capture;
    std::thread([] { QLOG_INFO() << "now"; }).join(); // a thread that never logged before
    // Taken while TZ is still changed, so both times use the same zone.
    const QDateTime expected = QDateTime::currentDateTime();
    // qgetenv gives a null array when TZ was unset, so it is unset again rather than set to an
    // empty value.
    if (previousZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", previousZone);

    const QStringList lines = capture.lines();
    ASSERT_EQ(lines.size(), 1);
    const QDateTime stamped =
        QDateTime::fromString(lines.first().mid(7, 23), QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"));
    ASSERT_TRUE(stamped.isValid()) << lines.first().toStdString();
    EXPECT_LT(qAbs(stamped.msecsTo(expected)), 5000) << lines.first().toStdString();
}

// The item lambda records which statements had their items evaluated, so a statement below the
// threshold must neither write a line nor run its arguments. For Info, levels 0 and 1 never run,
// and OffLevel runs none.
TEST(LoggerThreshold, OnlyStatementsAtOrAboveTheThresholdAreWrittenOrEvaluated) {
    struct Case {
        Level threshold;
        QVector<int> written;
    };
    const Case cases[] = {
        {InfoLevel, {2, 3, 4, 5}}, {OffLevel, {}}, {TraceLevel, {0, 1, 2, 3, 4, 5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "threshold " << c.threshold);
        // The threshold is given to the capture, which sets it for the statements below.
        LogCapture capture(c.threshold);
        Logger::instance().setIncludeTimestamp(false);
        QVector<int> evaluated;
        auto item = [&evaluated](int level) {
            evaluated.append(level);
            return level;
        };
        QLOG_TRACE() << item(0);
        QLOG_DEBUG() << item(1);
        QLOG_INFO() << item(2);
        QLOG_WARN() << item(3);
        QLOG_ERROR() << item(4);
        QLOG_FATAL() << item(5);
        EXPECT_EQ(evaluated, c.written);
        EXPECT_EQ(capture.lines().size(), c.written.size());
    }
}

// Destroying the instance first checks a newly created logger rather than one changed by earlier
// tests.
TEST(LoggerThreshold, DefaultThresholdIsInfo) {
    Logger::destroyInstance();
    EXPECT_EQ(Logger::instance().loggingLevel(), InfoLevel);
    EXPECT_TRUE(Logger::instance().includeTimestamp());
    EXPECT_TRUE(Logger::instance().includeLogLevel());
}

// The cases show the level text must match with its padding blank: "INFO" alone fails while "INFO
// x" passes. "TRACE" and "FATAL" match whole, and "DEBUGGING" still counts as DEBUG. Failures give
// OffLevel with ok false.
TEST(LoggerLevelFromLogMessage, MatchesLevelTextsCaseSensitivelyWithTheirBlanks) {
    struct Case {
        const char* text;
        Level level;
        bool ok;
    };
    const Case cases[] = {
        {"WARN x", WarnLevel, true},   {"warn x", OffLevel, false}, {"INFO", OffLevel, false},
        {"INFO x", InfoLevel, true},   {"TRACE", TraceLevel, true}, {"DEBUGGING", DebugLevel, true},
        {"ERROR 1", ErrorLevel, true}, {"FATAL", FatalLevel, true}, {"", OffLevel, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts ok at the opposite of the expected value, so the check proves the call writes it.
        bool ok = !c.ok;
        EXPECT_EQ(Logger::levelFromLogMessage(QString::fromLatin1(c.text), &ok), c.level);
        EXPECT_EQ(ok, c.ok);
        // A null ok pointer must still return the same level.
        EXPECT_EQ(Logger::levelFromLogMessage(QString::fromLatin1(c.text), nullptr), c.level);
    }
}

// writeLog quotes its text as a streamed QString is quoted, and applies the same threshold as the
// macros.
TEST(LoggerWriteLog, WritesTheQuotedMessageOnlyAtOrAboveTheThreshold) {
    {
        LogCapture capture(DebugLevel);
        Logger::instance().setIncludeTimestamp(false);
        Logger::writeLog(QStringLiteral("x"), DebugLevel);
        EXPECT_EQ(capture.lines(), QStringList{QStringLiteral("[DEBUG ] \"x\" ")});
    }
    {
        LogCapture capture(InfoLevel);
        // Debug is below the Info threshold, so nothing is captured.
        Logger::writeLog(QStringLiteral("x"), DebugLevel);
        EXPECT_TRUE(capture.lines().isEmpty());
    }
}

// Passes if logging with no destination attached neither crashes nor throws.
TEST(LoggerDispatch, StatementWithoutAnyDestinationGoesNowhere) {
    Logger::destroyInstance();
    QLOG_ERROR() << "nobody listens";
    Logger::writeLog(QStringLiteral("still nobody"), FatalLevel);
    SUCCEED();
}

namespace {
/// Throws on the lines that contain "bad".
class ThrowingDestination : public Destination {
public:
    // Any message containing "bad" throws out of write, standing in for a destination failure.
    void write(const QString& message, Level) override {
        if (message.contains(QLatin1String("bad")))
            throw std::runtime_error("disk gone");
    }
    bool isValid() override { return true; }
};
} // namespace

// Destinations are called in the order added: the capture first, the throwing one second, the
// functor last. The "bad" line reaches the capture, but the throw stops it before the functor. So
// the capture sees three lines and the functor two.
TEST(LoggerDispatch, ThrowingDestinationEndsOnlyThatLinesDispatch) {
    LogCapture before; // the first destination
    Logger::instance().addDestination(DestinationPtr(new ThrowingDestination));
    // Built with a null functor; its logMessageReady signal is connected below instead.
    DestinationPtr after = DestinationFactory::MakeFunctorDestination(nullptr);
    QStringList afterLines;
    // The pointer holds the Destination base, so a cast is needed to reach FunctorDestination's
    // signal.
    QObject::connect(dynamic_cast<FunctorDestination*>(after.data()),
                     &FunctorDestination::logMessageReady,
                     [&afterLines](const QString& line, int) { afterLines << line; });
    Logger::instance().addDestination(after);

    QLOG_INFO() << "good one";
    QLOG_INFO() << "bad one";
    QLOG_INFO() << "good two"; // the dispatch lock was released by the throw
    EXPECT_EQ(before.lines().size(), 3);
    ASSERT_EQ(afterLines.size(), 2);
    EXPECT_TRUE(afterLines.at(1).contains(QLatin1String("good two")));
}

// Two threads each write 2000 lines of 200 identical characters. Every line read back must match
// the full layout with one payload, so text mixed within a line or a torn line fails the pattern,
// and the total must be 4000.
TEST(LoggerDispatch, TwoThreadsLoggingAtOnceGiveWholeLines) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    Logger::destroyInstance();
    Logger::instance().addDestination(DestinationFactory::MakeFileDestination(path));

    const int perThread = 2000;
    const QString payloadA(200, QLatin1Char('a'));
    const QString payloadB(200, QLatin1Char('b'));
    std::thread a([&] {
        for (int i = 0; i < perThread; ++i)
            QLOG_INFO() << payloadA;
    });
    std::thread b([&] {
        for (int i = 0; i < perThread; ++i)
            QLOG_INFO() << payloadB;
    });
    a.join();
    b.join();
    Logger::destroyInstance();

    QFile file(path);
    // Text mode, so readLine sees normalized line ends.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QRegularExpression whole(QStringLiteral("^\\[INFO  %1 \\] tests/Comm/Tool/LoggerTest.cpp "
                                                  "@ \\d+ \"(a{200}|b{200})\" $")
                                       .arg(kTime));
    int count = 0;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ASSERT_TRUE(whole.match(line).hasMatch()) << line.toStdString();
        ++count;
    }
    EXPECT_EQ(count, 2 * perThread);
}

// Eight threads spin on go, so their first calls to instance() come as close together as possible.
// Every pointer seen must equal the instance still present afterwards.
TEST(LoggerDispatch, FirstUseFromManyThreadsMakesOneLogger) {
    Logger::destroyInstance();
    std::atomic<bool> go{false};
    std::vector<Logger*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] {
            while (!go)
                std::this_thread::yield();
            seen[i] = &Logger::instance();
        });
    }
    go = true;
    for (auto& thread : threads)
        thread.join();
    for (Logger* logger : seen)
        EXPECT_EQ(logger, &Logger::instance());
}
