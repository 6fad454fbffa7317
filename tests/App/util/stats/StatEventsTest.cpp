/*
 * Drives StatUtil's error, function, usage and login senders with a FakeDevice and a
 * RecordingView, then runs the recorded script in a Page whose sendStatEvent stores its arguments.
 * The tests check each event's name, the order of its members and that every value survives the
 * trip into script text. SetUp resets RunEnv and clears the log capture, and TearDown resets
 * RunEnv again. deliver waits for the queued script, runs it and requires exactly one
 * sendStatEvent call.
 */
#include "RunEnvFixture.h"
#include "StatPage.h"

#include "support/LogCapture.h"
#include "util/StatUtil.h"

#include <QThread>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

using runenvtest::FakeDevice;
using stattest::Page;
using stattest::RecordingView;

namespace {

// Mixes a quote, a backslash, a CR LF, a closing paren and a line comment. A value that is badly
// escaped in the generated script either stops the page from running it or changes the value that
// arrives, and both cases fail the comparisons.
const QString tricky = QStringLiteral("it's a \\ back'slash\r\nnext line');alert(1);//");

class StatEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        runenvtest::resetRunEnv();
        testsupport::LogCapture::instance().clear();
    }
    void TearDown() override { runenvtest::resetRunEnv(); }

    /// Sends through the view, lets the queued call arrive, runs what arrived in the page.
    void deliver(Page& page) {
        // Sending posts a queued call, so the view has nothing until the event loop has run.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !view.scripts.isEmpty(); }));
        ASSERT_TRUE(page.run(view.scripts.last())) << page.lastError.toStdString() << "\n"
                                                   << view.scripts.last().toStdString();
        // Exactly one call means the script did one sendStatEvent and nothing in the values broke
        // out into a second statement.
        ASSERT_EQ(page.callCount(), 1);
    }

    RecordingView view;
};

// The eight members that every event begins with, in the order the object text writes them; each
// test appends its own event's members.
const char* const commonOrder = "ombry_data_devicesn,ombry_data_time,ombry_data_userid,"
                                "ombry_stat_model,ombry_stat_devicetype,ombry_stat_apptype,"
                                "ombry_stat_productcode,ombry_stat_productname";

TEST_F(StatEventsTest, ErrorEventKeepsEveryValueIntactInMemberOrder) {
    // Kind 1 is the case whose device type is expected to come out as "mouse" below.
    FakeDevice device(QStringLiteral("dev"), 1);
    StatUtil::ErrorEvent event;
    event.version = QStringLiteral("1.2.3");
    event.os = tricky;
    event.errorCode = QStringLiteral("-1");
    event.errorMessage = tricky;
    event.errorType = QStringLiteral("error");
    event.location = QStringLiteral("上海");
    StatUtil::sendEvent(event, &device.context, &view);
    Page page;
    deliver(page);
    EXPECT_EQ(page.name(), QStringLiteral("ombry_event_error"));
    // The order is compared as a single joined string, so any reordering or extra member fails.
    EXPECT_EQ(page.memberOrder(),
              QString::fromLatin1(commonOrder) +
                  QStringLiteral(",ombry_event_name,ombry_stat_version,ombry_stat_os,"
                                 "ombry_stat_remark,ombry_stat_errorcode,ombry_stat_errormessage,"
                                 "ombry_stat_errortype,ombry_data_location,ombry_data_ip"));
    QJSValue e = page.event();
    EXPECT_EQ(e.property("ombry_stat_errormessage").toString(), tricky);
    EXPECT_EQ(e.property("ombry_stat_os").toString(), tricky);
    EXPECT_EQ(e.property("ombry_data_location").toString(), QStringLiteral("上海"));
    EXPECT_EQ(e.property("ombry_stat_devicetype").toString(), QStringLiteral("mouse"));
    EXPECT_EQ(e.property("ombry_stat_apptype").toString(), QStringLiteral("pelorin"));
    // The serial, model and product values are the ones FakeDevice builds from "dev"; they are
    // read back to show the device's fields reach the event.
    EXPECT_EQ(e.property("ombry_data_devicesn").toString(), QStringLiteral("SN-dev"));
    EXPECT_EQ(e.property("ombry_stat_model").toString(), QStringLiteral("42"));
    EXPECT_EQ(e.property("ombry_stat_productcode").toString(), QStringLiteral("P52"));
    EXPECT_EQ(e.property("ombry_stat_productname").toString(), QStringLiteral("Pointer 52"));
    // The time is taken at send time, so only its format is checked.
    EXPECT_TRUE(QDateTime::fromString(e.property("ombry_data_time").toString(),
                                      QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                    .isValid());
}

TEST_F(StatEventsTest, DeviceKindsGiveTheirTypeNames) {
    // Kinds 0 and 1 have their own names, while 5 and 2 both fall back to "other".
    const struct {
        int kind;
        const char* type;
    } cases[] = {{0, "pointer"}, {1, "mouse"}, {5, "other"}, {2, "other"}};
    for (const auto& c : cases) {
        FakeDevice device(QStringLiteral("dev"), c.kind);
        // Clearing is needed because otherwise deliver's wait would pass at once on the previous
        // case's script, before this case's script arrives.
        view.scripts.clear();
        StatUtil::sendFunctionEvent(3, QDateTime(), QDateTime(), &device.context, &view);
        Page page;
        deliver(page);
        EXPECT_EQ(page.event().property("ombry_stat_devicetype").toString(),
                  QString::fromLatin1(c.type))
            << c.kind;
    }
}

TEST_F(StatEventsTest, FunctionEventTimesAndDuration) {
    FakeDevice device(QStringLiteral("dev"));
    RunEnv::location = QStringLiteral("loc");
    RunEnv::ip = QStringLiteral("1.2.3.4");
    const QDateTime start(QDate(2024, 5, 1), QTime(10, 0, 0));
    const QDateTime end = start.addSecs(75);
    // A normal 75 s span; a null start, which gives an empty start text and a duration of 0; and a
    // reversed span, which gives -75 with no clamping.
    const struct {
        QDateTime start, end;
        const char* startText;
        int duration;
    } cases[] = {
        {start, end, "2024-05-01 10:00:00", 75},
        {QDateTime(), end, "", 0},
        {end, start, "2024-05-01 10:01:15", -75},
    };
    for (const auto& c : cases) {
        view.scripts.clear();
        StatUtil::sendFunctionEvent(36, c.start, c.end, &device.context, &view);
        Page page;
        deliver(page);
        QJSValue e = page.event();
        EXPECT_EQ(page.name(), QStringLiteral("ombry_event_function"));
        EXPECT_EQ(e.property("ombry_data_start").toString(), QString::fromLatin1(c.startText));
        // The duration must reach the page as a JavaScript number, not as a string.
        EXPECT_TRUE(e.property("ombry_data_duration").isNumber());
        EXPECT_EQ(e.property("ombry_data_duration").toInt(), c.duration);
        // Kind 36 gives the same name that FeatureNameTest expects for it.
        EXPECT_EQ(e.property("ombry_stat_function").toString(), QStringLiteral("打开超级搜索"));
        EXPECT_EQ(e.property("ombry_data_ip").toString(), QStringLiteral("1.2.3.4"));
    }
}

TEST_F(StatEventsTest, UsageAndLoginEventsInMemberOrder) {
    FakeDevice device(QStringLiteral("dev"));
    StatUtil::sendUsageEvent(QStringLiteral("asr"), QStringLiteral("time"), 12, QStringLiteral("s"),
                             tricky, QStringLiteral("语音打字"), &device.context, &view);
    Page page;
    deliver(page);
    EXPECT_EQ(page.memberOrder(),
              QString::fromLatin1(commonOrder) +
                  QStringLiteral(",ombry_event_name,ombry_stat_interfacetype,ombry_stat_usagetype,"
                                 "ombry_stat_option,ombry_data_usage,ombry_data_unit,ombry_data_ip,"
                                 "ombry_data_location,ombry_stat_interface_appid,"
                                 "ombry_stat_function"));
    // The tricky value given as the interface app id comes back unchanged.
    EXPECT_EQ(page.event().property("ombry_stat_interface_appid").toString(), tricky);
    EXPECT_EQ(page.event().property("ombry_data_usage").toInt(), 12);
    EXPECT_EQ(page.event().property("ombry_stat_option").toString(), QString());

    // Clearing lets deliver wait for the login script and not reuse the usage script.
    view.scripts.clear();
    StatUtil::LoginEvent login;
    login.loginType = QStringLiteral("device");
    StatUtil::sendEvent(login, &device.context, &view);
    Page loginPage;
    deliver(loginPage);
    EXPECT_EQ(loginPage.memberOrder(),
              QString::fromLatin1(commonOrder) +
                  QStringLiteral(",ombry_event_name,ombry_stat_logintype,ombry_stat_os,"
                                 "ombry_stat_os_datawith,ombry_stat_cpuarch,ombry_stat_version,"
                                 "ombry_data_location,ombry_data_ip,ombry_data_remark"));
    const QString width = loginPage.event().property("ombry_stat_os_datawith").toString();
    // Either of the two widths is accepted, so the test does not depend on the machine it runs on.
    EXPECT_TRUE(width == QLatin1String("64") || width == QLatin1String("32"));
}

TEST_F(StatEventsTest, WithoutPageOrDeviceTheEventIsDroppedWithItsReason) {
    StatUtil::ErrorEvent event;
    // The overload without arguments takes the view and the device from RunEnv, and both are null
    // here.
    StatUtil::sendEvent(event);
    // The view is checked first: with both missing, only the widget reason is logged.
    EXPECT_EQ(testsupport::LogCapture::instance()
                  .matching(QStringLiteral("Failed to send stat event - Widget is nullptr"))
                  .size(),
              1);
    RunEnv::deviceView = &view;
    StatUtil::sendEvent(event);
    EXPECT_EQ(testsupport::LogCapture::instance()
                  .matching(QStringLiteral("Failed to send stat event - device is nullptr"))
                  .size(),
              1);
    // Any call that was wrongly queued would arrive here, so the empty check that follows means
    // something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.scripts.isEmpty());
}

TEST_F(StatEventsTest, AnEventFromAWorkerArrivesOnTheGuiThread) {
    FakeDevice device(QStringLiteral("dev"));
    // The worker below uses the RunEnv defaults, so the device and the view must be set before it
    // starts.
    RunEnv::currentDevice = &device.context;
    RunEnv::deviceView = &view;
    QThread* worker =
        QThread::create([] { StatUtil::sendFunctionEvent(7, QDateTime(), QDateTime()); });
    worker->start();
    worker->wait();
    delete worker;
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view.scripts.isEmpty(); }));
    // RecordingView stores the thread that ran runJs, so the call was handed from the worker to
    // the GUI thread and not run on the worker.
    EXPECT_EQ(view.threads.first(), QThread::currentThread());
}

TEST(FeatureNameTest, NamedAndUnnamedKinds) {
    EXPECT_EQ(StatUtil::featureName(36), QStringLiteral("打开超级搜索"));
    // Kind 23 has no name of its own and gets the shared fallback name; 0 and 1 share a name too.
    EXPECT_EQ(StatUtil::featureName(23), QStringLiteral("其他"));
    EXPECT_EQ(StatUtil::featureName(0), StatUtil::featureName(1));
}

} // namespace
