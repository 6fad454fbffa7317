/*
 * Tests for RunEnv's device registry and message lists, its engine proxy setup, function names and
 * TUI texts. Before each test the RunEnvTest class resets RunEnv, unsets GRPC_PROXY and clears
 * captured logs, and it resets again afterwards. So every test starts with no devices, area 0 and
 * no proxy variable. setProxy reads the current device, the area and the configured proxy, and
 * writes the result into the GRPC_PROXY environment variable, which the parameter cases check.
 */
#include "RunEnvFixture.h"

#include "TUI.h"
#include "support/LogCapture.h"

#include <QComboBox>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using runenvtest::FakeDevice;

namespace {

class RunEnvTest : public ::testing::Test {
protected:
    void SetUp() override {
        runenvtest::resetRunEnv();
        qunsetenv("GRPC_PROXY");
        testsupport::LogCapture::instance().clear();
    }
    void TearDown() override { runenvtest::resetRunEnv(); }
};

// Without a key, findContext returns the first context in key order: "a" comes before "b" although
// it was registered second. Lookups never insert, so the map stays at two entries.
TEST_F(RunEnvTest, FindContextOnEmptyMapAndAbsentKeyGivesNullAndAddsNothing) {
    EXPECT_EQ(RunEnv::findContext(), nullptr);
    FakeDevice b(QStringLiteral("b")), a(QStringLiteral("a"));
    b.registerIn();
    a.registerIn();
    EXPECT_EQ(RunEnv::findContext(), &a.context) << "first in key order";
    EXPECT_EQ(RunEnv::findContext(QStringLiteral("b")), &b.context);
    EXPECT_EQ(RunEnv::findContext(QStringLiteral("c")), nullptr);
    EXPECT_EQ(RunEnv::deviceContexts.size(), 2);
}

// hasOtherActiveDevice is true only when the asking device and another device are both registered
// and both active.
TEST_F(RunEnvTest, OtherActiveDeviceNeedsTwoEntriesAndTwoActiveDevices) {
    FakeDevice mine(QStringLiteral("mine")), other(QStringLiteral("other"));
    mine.setActive(true);
    other.setActive(true);
    other.registerIn();
    EXPECT_FALSE(RunEnv::hasOtherActiveDevice(&mine.context)) << "one entry, even an active other";
    mine.registerIn();
    EXPECT_TRUE(RunEnv::hasOtherActiveDevice(&mine.context));
    other.setActive(false);
    EXPECT_FALSE(RunEnv::hasOtherActiveDevice(&mine.context));
    other.setActive(true);
    mine.setActive(false);
    EXPECT_FALSE(RunEnv::hasOtherActiveDevice(&mine.context)) << "the asking device is idle";
}

// A message for a device missing from the maps does not create a list for it. For a registered
// device, the text and step are kept.
TEST_F(RunEnvTest, MessagesForAnUnregisteredDeviceAreDropped) {
    FakeDevice known(QStringLiteral("known")), stranger(QStringLiteral("stranger"));
    known.registerIn();
    RunEnv::addDeviceMessage(&stranger.context, QStringLiteral("x"), true, 1);
    EXPECT_FALSE(RunEnv::deviceMessages.contains(QStringLiteral("stranger")));
    RunEnv::addDeviceMessage(&known.context, QStringLiteral("answered"), true, 1);
    const QList<DeviceMessage> list = RunEnv::deviceMessagesOf(QStringLiteral("known"));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].text, QStringLiteral("answered"));
    EXPECT_EQ(list[0].step, 1);
}

// A worker thread adds 2000 messages while this thread keeps reading. No snapshot may be smaller
// than the one before, and afterwards all 2000 messages are present, with "1999" last.
TEST_F(RunEnvTest, WorkerAddsMessagesWhileTheGuiThreadReads) {
    FakeDevice device(QStringLiteral("dev"));
    device.registerIn();
    constexpr int count = 2000;
    std::atomic<bool> done{false};
    QThread* worker = QThread::create([&] {
        for (int i = 0; i < count; ++i)
            RunEnv::addDeviceMessage(&device.context, QString::number(i), true, 1);
        done = true;
    });
    worker->start();
    int lastSize = 0;
    while (!done) {
        const int size = RunEnv::deviceMessagesOf(QStringLiteral("dev")).size();
        EXPECT_GE(size, lastSize);
        lastSize = size;
        RunEnv::findContext(QStringLiteral("dev"));
    }
    worker->wait();
    delete worker;
    const QList<DeviceMessage> list = RunEnv::deviceMessagesOf(QStringLiteral("dev"));
    ASSERT_EQ(list.size(), count);
    EXPECT_EQ(list.last().text, QString::number(count - 1));
}

struct ProxyCase {
    const char* name;
    int area;
    const char* proxy;
    const char* before; ///< GRPC_PROXY before the call; null: unset
    const char* after;  ///< expected afterwards; null: unset
};

// Inherits RunEnvTest so each parameter case gets the same reset and clearing of the environment
// variable.
class SetProxyTest : public RunEnvTest, public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(SetProxyTest, SetsTheEngineProxyByArea) {
    const ProxyCase& c = GetParam();
    FakeDevice device(QStringLiteral("dev"));
    RunEnv::currentDevice = &device.context;
    RunEnv::area = c.area;
    Configurations::get()->appConfig.proxyServer = QString::fromUtf8(c.proxy);
    if (c.before)
        qputenv("GRPC_PROXY", c.before);
    RunEnv::setProxy();
    if (c.after)
        EXPECT_EQ(qgetenv("GRPC_PROXY"), QByteArray(c.after));
    else
        EXPECT_FALSE(qEnvironmentVariableIsSet("GRPC_PROXY")) << qgetenv("GRPC_PROXY").constData();
}

INSTANTIATE_TEST_SUITE_P(
    Areas, SetProxyTest,
    ::testing::Values(
        ProxyCase{"homeHostPort", 1, "10.1.2.3:8080", nullptr, "http://10.1.2.3:8080"},
        ProxyCase{"homeHttp", 1, "http://p:1", nullptr, "http://p:1"},
        ProxyCase{"homeHttps", 1, "https://p:1", nullptr, "https://p:1"},
        ProxyCase{"homeEmptyLeavesIt", 1, "", "http://old:1", "http://old:1"},
        ProxyCase{"homeTrailingLineFeedLeftOut", 1, "10.0.0.9\n", nullptr, nullptr},
        ProxyCase{"homeHeaderInHostLeftOut", 1, "host:80\r\nX-A: b", nullptr, nullptr},
        ProxyCase{"abroadClears", 2, "p:1", "http://old:1", nullptr},
        ProxyCase{"unknownAreaLeavesIt", 0, "p:1", "http://old:1", "http://old:1"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no current device, setProxy neither sets the variable nor writes its 设置代理 log line.
TEST_F(RunEnvTest, SetProxyWithoutDeviceTouchesNothing) {
    RunEnv::area = 1;
    Configurations::get()->appConfig.proxyServer = QStringLiteral("p:1");
    RunEnv::setProxy();
    EXPECT_FALSE(qEnvironmentVariableIsSet("GRPC_PROXY"));
    EXPECT_TRUE(testsupport::LogCapture::instance().matching(QStringLiteral("设置代理")).isEmpty());
}

// A stored proxy with a trailing line feed is not used, and a warning that mentions a control
// character is logged.
TEST_F(RunEnvTest, AStoredProxyWithAControlCharacterIsLoggedAndNotUsed) {
    FakeDevice device(QStringLiteral("dev"));
    RunEnv::currentDevice = &device.context;
    RunEnv::area = 1;
    Configurations::get()->appConfig.proxyServer = QStringLiteral("host:80\n");
    RunEnv::setProxy();
    EXPECT_FALSE(qEnvironmentVariableIsSet("GRPC_PROXY")) << qgetenv("GRPC_PROXY").constData();
    EXPECT_FALSE(testsupport::LogCapture::instance()
                     .matching(QStringLiteral("control character"), QsLogging::WarnLevel)
                     .isEmpty())
        << testsupport::LogCapture::instance().lines().join('\n').toStdString();
}

// The variable receives the full value with credentials, yet no captured log line contains the
// password.
TEST_F(RunEnvTest, SetProxyLogsNoCredentials) {
    FakeDevice device(QStringLiteral("dev"));
    RunEnv::currentDevice = &device.context;
    RunEnv::area = 1;
    Configurations::get()->appConfig.proxyServer = QStringLiteral("http://bob:hunter2@px:3128");
    RunEnv::setProxy();
    EXPECT_EQ(qgetenv("GRPC_PROXY"), QByteArray("http://bob:hunter2@px:3128"));
    const QStringList lines = testsupport::LogCapture::instance().lines();
    EXPECT_FALSE(lines.filter(QStringLiteral("GRPC_PROXY - ")).isEmpty());
    EXPECT_TRUE(lines.filter(QStringLiteral("hunter2")).isEmpty())
        << lines.join('\n').toStdString();
}

// functionName gives an empty string for code 23. Base 1000 with code -1 and base 0 with code -2
// give the same name. fillFunctionCombo adds one item per code in the given order, with the code
// as item data, even when the name is empty.
TEST_F(RunEnvTest, FunctionNamesByBaseAndCode) {
    EXPECT_EQ(RunEnv::functionName(1000, -1), QStringLiteral("飞鼠"));
    EXPECT_EQ(RunEnv::functionName(1000, 23), QString());
    EXPECT_EQ(RunEnv::functionName(0, -2), QStringLiteral("飞鼠"));
    EXPECT_EQ(RunEnv::functionName(1000, 35), QStringLiteral("显示鼠标按键信息"));

    QComboBox box;
    RunEnv::fillFunctionCombo(&box, 1000, {7, 23, 1});
    ASSERT_EQ(box.count(), 3);
    EXPECT_EQ(box.itemText(0), QStringLiteral("语音打字"));
    EXPECT_EQ(box.itemData(1).toInt(), 23);
    EXPECT_EQ(box.itemText(1), QString());
    EXPECT_EQ(box.itemText(2), QStringLiteral("录音"));
}

// initTranslations replaces a stale entry already in the map. text returns the key itself when
// there is no translation, and an empty string for an empty key.
TEST_F(RunEnvTest, KeyedTextsFallBackToLanguageTexts) {
    TUI::translations.insert(QStringLiteral("KEY_PRODUCT_MOUSE"), QStringLiteral("stale"));
    TUI::initTranslations();
    EXPECT_EQ(TUI::text(QStringLiteral("KEY_PRODUCT_MOUSE")), QStringLiteral("鼠标"));
    EXPECT_EQ(TUI::text(QStringLiteral("KEY_PRODUCT_KEYBOARD")), QStringLiteral("键盘"));
    EXPECT_TRUE(TUI::translations.contains(QStringLiteral("KEY_MANUAL_Q14")));
    EXPECT_EQ(TUI::text(QString()), QString());
    EXPECT_EQ(TUI::text(QStringLiteral("no_such_key")), QStringLiteral("no_such_key"));
}

} // namespace
