/*
 * Checks the lines that OutcomeTracker and LogTracker leave in the captured log. An OutcomeTracker
 * writes nothing when built and exactly one line at its level when it leaves scope: Failed unless
 * markSucceeded was called, otherwise Succeeded. A Debug LogTracker writes a Begin line and an End
 * line around its scope, but only when the logger threshold lets Debug through. Each parameter set
 * sets the threshold and clears the capture first.
 */
#include "support/LogCapture.h"
#include "util/LogTracker.h"
#include "util/OutcomeTracker.h"

#include <gtest/gtest.h>

namespace {

// markSucceeded chooses whether the call is made; expected must appear in the line and absent must
// not.
struct OutcomeCase {
    bool markSucceeded;
    const char* expected;
    const char* absent;
};

class OutcomeTrackerTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(OutcomeTrackerTest, WritesExactlyOneOutcomeLineAtItsLevel) {
    testsupport::LogCapture& log = testsupport::LogCapture::instance();
    // Warn threshold with a Warn tracker, so the line passes at exactly the threshold.
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::WarnLevel);
    log.clear();
    {
        OutcomeTracker tracker(QStringLiteral("Create Short cut"), QsLogging::WarnLevel);
        EXPECT_TRUE(log.lines().isEmpty()) << "nothing is written on construction";
        if (GetParam().markSucceeded)
            tracker.markSucceeded();
    }
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 1) << log.lines().join("\n").toStdString();
    EXPECT_TRUE(lines.first().contains(QLatin1String("[WARN ")));
    // The message is the one quoted item of the line.
    EXPECT_TRUE(lines.first().contains(QLatin1String(GetParam().expected)));
    EXPECT_FALSE(lines.first().contains(QLatin1String(GetParam().absent)));
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, OutcomeTrackerTest,
    ::testing::Values(OutcomeCase{false, "\"Create Short cut Failed\"", "Succeeded"},
                      OutcomeCase{true, "\"Create Short cut Succeeded\"", "Failed"}));

struct ThresholdCase {
    QsLogging::Level threshold;
    int expectedLines;
};

class LogTrackerTest : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(LogTrackerTest, DebugTrackerWritesBeginAndEndOnlyAtOrBelowDebug) {
    testsupport::LogCapture& log = testsupport::LogCapture::instance();
    QsLogging::Logger::instance().setLoggingLevel(GetParam().threshold);
    log.clear();
    {
        LogTracker tracker(QStringLiteral("Run BlueToothMonitor"), QsLogging::DebugLevel);
        // Fatal passes each threshold used here, so this line is always present and is the +1 in
        // the count below.
        QsLogging::Logger::writeLog(QStringLiteral("inside"), QsLogging::FatalLevel);
    }
    const QStringList lines = log.lines();
    // Example: at InfoLevel the Begin and End lines are filtered out, leaving 0 + 1 = 1 line, the
    // Fatal one.
    ASSERT_EQ(lines.size(), GetParam().expectedLines + 1) << log.lines().join("\n").toStdString();
    if (GetParam().expectedLines == 2) {
        EXPECT_TRUE(
            lines.at(0).contains(QLatin1String("\"[LogTracker]Begin Run BlueToothMonitor\"")));
        EXPECT_TRUE(lines.at(1).contains(QLatin1String("inside")));
        EXPECT_TRUE(
            lines.at(2).contains(QLatin1String("\"[LogTracker]End Run BlueToothMonitor\"")));
    }
}

INSTANTIATE_TEST_SUITE_P(Thresholds, LogTrackerTest,
                         ::testing::Values(ThresholdCase{QsLogging::TraceLevel, 2},
                                           ThresholdCase{QsLogging::DebugLevel, 2},
                                           ThresholdCase{QsLogging::InfoLevel, 0}));

} // namespace
