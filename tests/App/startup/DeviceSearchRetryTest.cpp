/*
 * Runs DeviceSearchRetry with a device check and a search callback, then waits through a QPointer
 * for the object to delete itself when it is done. The check is consulted before each search. A
 * check that is true from the start means no search and no end log line. A check that turns true
 * after three searches stops the run at three. A check that stays false runs all 8 searches and
 * logs that count.
 */
#include "startup/DeviceSearchRetry.h"

#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace {

TEST(DeviceSearchRetry, SearchesUpToTheLimitThenLogsAndGoes) {
    // Clearing lines left by earlier tests makes the match count only this run.
    testsupport::LogCapture::instance().clear();
    int searches = 0;
    QPointer<DeviceSearchRetry> retry = new DeviceSearchRetry(
        10, 8, [] { return false; }, [&searches] { ++searches; });
    retry->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return retry.isNull(); }, 10000));
    EXPECT_EQ(searches, 8);
    const QStringList done =
        testsupport::LogCapture::instance().matching(QStringLiteral("设备自动搜索结束,重试次数:"));
    ASSERT_EQ(done.size(), 1);
    // The end line carries the number of searches, here 8.
    EXPECT_TRUE(done.first().trimmed().endsWith(QStringLiteral(" 8")))
        << done.first().toStdString();
}

TEST(DeviceSearchRetry, ACurrentDeviceStopsItWithoutASearch) {
    testsupport::LogCapture::instance().clear();
    int searches = 0;
    QPointer<DeviceSearchRetry> retry = new DeviceSearchRetry(
        10, 8, [] { return true; }, [&searches] { ++searches; });
    retry->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return retry.isNull(); }, 10000));
    EXPECT_EQ(searches, 0);
    EXPECT_TRUE(
        testsupport::LogCapture::instance().matching(QStringLiteral("设备自动搜索结束")).isEmpty());
}

TEST(DeviceSearchRetry, ADeviceFoundMidwayEndsTheSearches) {
    int searches = 0;
    QPointer<DeviceSearchRetry> retry = new DeviceSearchRetry(
        10, 8, [&searches] { return searches == 3; }, [&searches] { ++searches; });
    retry->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return retry.isNull(); }, 10000));
    EXPECT_EQ(searches, 3);
}

} // namespace
