#include "util/SpeedTestHelper.h"
#include "ProxyTestInterface.h"
#include "SpeedTestInterface.h"
#include "StandInCounter.h"
#include "config/Configurations.h"
#include "support/LogCapture.h"
#include "support/ToastRecorder.h"
#include "util/PluginLoader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantList>

#include <gtest/gtest.h>

namespace {

using testsupport::LogCapture;

class SpeedTestHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::instance().clear();
        // A two-entry server list and a current server that tests expect to survive unless a
        // different answer arrives.
        config().serverList = QStringLiteral("a.example:80;b.example");
        config().appServer = QStringLiteral("keep.example:80");
    }
    static AppConfig& config() { return Configurations::get()->appConfig; }
    // Clears the recorded calls; the plug-in object itself persists across tests.
    static QObject* speedPlugin() {
        SpeedTestInterface* plugin = PluginLoader::speedTester();
        plugin->setProperty("chooseCalls", QVariantList());
        plugin->setProperty("testCalls", QStringList());
        return plugin;
    }
    // A six-field engine record whose key and secret values are distinctive, so the log check can
    // search for them.
    static SpeedTestHelper::EngineRecord record() {
        return {QStringLiteral("讯飞"),         3,
                QStringLiteral("c3d17e90"),     QStringLiteral("KEY123xyz"),
                QStringLiteral("SECRET456abc"), QStringLiteral("wss://asr.example/v1")};
    }
};

// Runs first: no proxy test has loaded the proxy-test plug-in yet.
TEST_F(SpeedTestHelperTest, EmptyProxyListLoadsNoPlugin) {
    config().proxyList.clear();
    SpeedTestHelper::instance()->startProxyTest();
    EXPECT_EQ(standin::created("standin.Wickam"), 0);
    EXPECT_EQ(LogCapture::instance().matching(QStringLiteral("代理列表为空")).size(), 1);
}

TEST_F(SpeedTestHelperTest, FourEmptyAnswersRetryThreeTimesThenToastOnce) {
    testsupport::ToastRecorder::instance().clear();
    QObject* plugin = speedPlugin();
    // Five empty answers are queued but only four are used: the first call plus three retries.
    // Each warning begins with the limit, 3, and ends with the retry number, 1 to 3.
    plugin->setProperty("answers", QStringList{"", "", "", "", ""});
    SpeedTestHelper::instance()->startChooseServer();
    const QStringList warns =
        LogCapture::instance().matching(QStringLiteral("no application server available!. retry "));
    ASSERT_EQ(warns.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(warns[i].startsWith(QLatin1String("3 "))) << warns[i].toStdString();
        EXPECT_TRUE(warns[i].trimmed().endsWith(QString::number(i + 1))) << warns[i].toStdString();
    }
    EXPECT_EQ(plugin->property("chooseCalls").toList().size(), 4);
    // The toast is counted under both its key and its text, so the check passes whether or not it
    // was translated.
    EXPECT_EQ(testsupport::ToastRecorder::instance().containing(
                  QStringLiteral("i18n_connect_app_server_failed")) +
                  testsupport::ToastRecorder::instance().containing(
                      QStringLiteral("Failed to connect to the application server")),
              1);
    EXPECT_EQ(config().appServer, QStringLiteral("keep.example:80"));
    // Clearing answers keeps later tests from inheriting this script.
    plugin->setProperty("answers", QVariant());
}

TEST_F(SpeedTestHelperTest, OnlyANewServerIsStored) {
    QObject* plugin = speedPlugin();
    // The stored value differs from the in-memory server, so any write made by the helper would be
    // visible.
    config().setValue(QStringLiteral("/Setting/AppServer"), QStringLiteral("file.example"));
    plugin->setProperty("answers", QStringList{QStringLiteral("keep.example:80")});
    SpeedTestHelper::instance()->startChooseServer();
    EXPECT_EQ(config().value(QStringLiteral("/Setting/AppServer")).toString(),
              QStringLiteral("file.example"))
        << "an equal answer writes nothing";

    plugin->setProperty("answers", QStringList{QStringLiteral("new.example:81")});
    SpeedTestHelper::instance()->startChooseServer();
    EXPECT_EQ(config().appServer, QStringLiteral("new.example:81"));
    EXPECT_EQ(config().value(QStringLiteral("/Setting/AppServer")).toString(),
              QStringLiteral("new.example:81"));
    plugin->setProperty("answers", QVariant());
}

TEST_F(SpeedTestHelperTest, UnusableServerStartsAChoiceKeepingEmptyParts) {
    QObject* plugin = speedPlugin();
    plugin->setProperty("usable", false);
    plugin->setProperty("answers", QStringList{QStringLiteral("x.example")});
    // The trailing ';' leaves an empty last entry, which the choice call receives unchanged.
    config().serverList = QStringLiteral("x.example;y.example;");
    // checkAppServer first tests the current server, recorded in testCalls. Because it is
    // unusable, one choice follows, and its answer becomes appServer.
    SpeedTestHelper::instance()->checkAppServer();
    EXPECT_EQ(plugin->property("testCalls").toStringList(),
              QStringList{QStringLiteral("keep.example:80")});
    const QVariantList calls = plugin->property("chooseCalls").toList();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].toStringList(),
              (QStringList{QStringLiteral("x.example"), QStringLiteral("y.example"), QString()}));
    EXPECT_EQ(config().appServer, QStringLiteral("x.example"));
    plugin->setProperty("usable", QVariant());
    plugin->setProperty("answers", QVariant());
}

TEST_F(SpeedTestHelperTest, WithoutTheEngineRecordNoProxyTestStarts) {
    config().proxyList = QStringLiteral("p1:1");
    // An empty lookup result logs the appId together with AIUI and creates no proxy-test plug-in.
    SpeedTestHelper::setEngineLookup([] { return std::optional<SpeedTestHelper::EngineRecord>(); });
    SpeedTestHelper::instance()->startProxyTest();
    EXPECT_EQ(LogCapture::instance().matching(QStringLiteral("c3d17e90,AIUI")).size(), 1);
    EXPECT_EQ(standin::created("standin.Wickam"), 0);
}

TEST_F(SpeedTestHelperTest, ProxyTimingsEmptyUntilTheAnswerAndOneSlotPerAnswer) {
    config().proxyList = QStringLiteral("p1:1;p2:2");
    SpeedTestHelper::setEngineLookup([] { return std::optional(record()); });
    SpeedTestHelper* helper = SpeedTestHelper::instance();
    ProxyTestInterface* plugin = PluginLoader::proxyTester();
    // deferAnswer makes the plug-in hold its reply until "answer" is invoked, so the timings can
    // be read before and after.
    plugin->setProperty("deferAnswer", true);

    // The second round must not add another connection to the plug-in's finished signal; receivers
    // stays at 1.
    for (int round = 0; round < 2; ++round) {
        LogCapture::instance().clear();
        helper->startProxyTest();
        EXPECT_TRUE(helper->proxyElapsedTimes().isEmpty()) << round;
        QMetaObject::invokeMethod(plugin, "answer");
        const QMap<QString, qint64> times = helper->proxyElapsedTimes();
        EXPECT_EQ(times.keys(), (QStringList{QStringLiteral("p1:1"), QStringLiteral("p2:2")}));
    }
    int receivers = 0;
    QMetaObject::invokeMethod(plugin, "finishedReceivers", Q_RETURN_ARG(int, receivers));
    EXPECT_EQ(receivers, 1);

    const QString configs = plugin->property("engineConfigs").toString();
    EXPECT_EQ(configs, SpeedTestHelper::engineConfigText(record()));
    EXPECT_TRUE(configs.contains(QStringLiteral("\"appKey\":\"KEY123xyz\"")));
    EXPECT_TRUE(
        configs.contains(QStringLiteral("\"lang\":[{\"desc\":\"中文\",\"param\":\"main\"}]")))
        << configs.toStdString();
    EXPECT_EQ(plugin->property("proxyList").toString(), QStringLiteral("p1:1;p2:2"));
    // Exactly one jsonString line is logged. It shows the appId but neither the key nor the
    // secret.
    const QStringList logged = LogCapture::instance().matching(QStringLiteral("jsonString:"));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_FALSE(logged[0].contains(QStringLiteral("KEY123"))) << logged[0].toStdString();
    EXPECT_FALSE(logged[0].contains(QStringLiteral("SECRET456"))) << logged[0].toStdString();
    EXPECT_TRUE(logged[0].contains(QStringLiteral("c3d17e90")));
}

// Without an engine list file the registry holds its built-in records, the AIUI one among them.
TEST_F(SpeedTestHelperTest, TheDefaultLookupReadsTheRegistrysAiuiRecord) {
    config().proxyList = QStringLiteral("p1:1");
    config().setValue(QStringLiteral("/EngineFallback/aiuiHost"), QStringLiteral("aiui.example"));
    config().setValue(QStringLiteral("/EngineFallback/aiuiV1ApiKey"), QStringLiteral("K-77"));
    // An empty function restores the default lookup, which reads the registry's built-in AIUI
    // record and the fallback config values.
    SpeedTestHelper::setEngineLookup({});
    SpeedTestHelper::instance()->startProxyTest();
    const QString configs = PluginLoader::proxyTester()->property("engineConfigs").toString();
    const QJsonObject object = QJsonDocument::fromJson(configs.toUtf8()).array().at(0).toObject();
    EXPECT_EQ(object.value(QStringLiteral("appId")).toString(), QStringLiteral("c3d17e90"))
        << configs.toStdString();
    EXPECT_EQ(object.value(QStringLiteral("type")).toInt(), 0);
    EXPECT_EQ(object.value(QStringLiteral("appKey")).toString(), QStringLiteral("K-77"));
    EXPECT_EQ(object.value(QStringLiteral("url")).toString(),
              QStringLiteral("wss://aiui.example/v1/aiui"));
}

} // namespace
