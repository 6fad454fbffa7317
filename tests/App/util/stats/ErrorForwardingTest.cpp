/*
 * Checks that an error logged through the stat macro leads to a stat event script sent to the
 * device view, whether or not the log line itself is written, and checks LogStat's level names and
 * LogSentry's helper. The forwarding test sets the RunEnv globals directly and resets them at both
 * ends, because those globals outlive a single test.
 */
#include "RunEnvFixture.h"
#include "StatPage.h"

#include "support/LogCapture.h"
#include "util/LogSentry.h"
#include "util/LogStat.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

using runenvtest::FakeDevice;

namespace {

TEST(ErrorForwardingTest, AtThresholdOffNoLineButOneEvent) {
    runenvtest::resetRunEnv();
    FakeDevice device(QStringLiteral("dev"));
    stattest::RecordingView view;
    RunEnv::currentDevice = &device.context;
    RunEnv::deviceView = &view;
    RunEnv::location = QStringLiteral("here");
    auto& log = testsupport::LogCapture::instance();
    // With logging switched off, the macro must still send the event, so writing the line and
    // forwarding it do not depend on each other.
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::OffLevel);
    log.clear();
    QLOG_ERROR_STAT("Failed to login!" << QStringLiteral("it's"));
    // The level goes back to trace at once so that the second half of this test, and any later
    // test, logs normally.
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::TraceLevel);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    // The event reaches the view through a queued call, so the list is still empty right after the
    // macro returns.
    ASSERT_TRUE(testsupport::waitUntil([&] { return view.scripts.size() == 1; }));
    stattest::Page page;
    ASSERT_TRUE(page.run(view.scripts.first())) << page.lastError.toStdString();
    QJSValue e = page.event();
    EXPECT_EQ(page.name(), QStringLiteral("ombry_event_error"));
    // The streamed QString comes out quoted, and each streamed part is followed by a space; the
    // expected text holds both.
    EXPECT_EQ(e.property("ombry_stat_errormessage").toString(),
              QStringLiteral("Failed to login! \"it's\" "));
    EXPECT_EQ(e.property("ombry_stat_errortype").toString(), QStringLiteral("error"));
    EXPECT_EQ(e.property("ombry_stat_errorcode").toString(), QStringLiteral("-1"));
    // The ip stays empty because resetRunEnv cleared it and this test never sets it, while
    // location was set above.
    EXPECT_EQ(e.property("ombry_data_ip").toString(), QString());
    EXPECT_EQ(e.property("ombry_data_location").toString(), QStringLiteral("here"));

    log.clear();
    QLOG_ERROR_STAT("second");
    // At trace level one error produces three matching lines: the error itself, the forwarding
    // notice and the script that was sent.
    EXPECT_EQ(log.matching(QStringLiteral("second")).size(), 3)
        << "ERROR line, forwarding line, script line:\n"
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(log.matching(QStringLiteral("send eror event to statistic:")).size(), 1);
    runenvtest::resetRunEnv();
}

TEST(ErrorForwardingTest, LevelNames) {
    const struct {
        int level;
        const char* name;
    } cases[] = {{0, "unkown"}, {1, "debug"}, {2, "info"},  {3, "warn"},
                 {4, "error"},  {5, "fatal"}, {6, "unkown"}};
    // Both 0 and 6, which lies past the named levels, map to the same fallback name.
    for (const auto& c : cases)
        EXPECT_EQ(LogStat::levelName(c.level), QString::fromLatin1(c.name)) << c.level;
}

TEST(ErrorForwardingTest, SentryOnlyLogs) {
    testsupport::LogCapture::instance().clear();
    LogSentry::Helper::writeToLog();
    EXPECT_EQ(testsupport::LogCapture::instance()
                  .matching(QStringLiteral("LogSentry::Helper::writeToLog"))
                  .size(),
              1);
    // Two calls return the same pointer, so the sentry is a single shared instance.
    EXPECT_EQ(LogSentry::instance(), LogSentry::instance());
}

} // namespace
