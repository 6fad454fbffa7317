/*
 * Tests the plug-in side of Wickam. The first test covers how TestConfig turns engine
 * configuration JSON into engine and language records. The other tests cover how ProxySpeedTester
 * walks the proxy list against a local speech service and reports, through testFinished, a map
 * from each entry to a time or -1. TestConfig is one shared instance, so each test sets the engine
 * text and the proxy list before it builds a tester. SpeedRun connects to the tester's signal and
 * counts the reports, so a test can check that exactly one arrives.
 */
#include "SpeechServiceFixture.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include "ProxySpeedTester.h"
#include "ProxyTestInterface.h"
#include "TestConfig.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPluginLoader>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using wickamtest::SpeechServiceFixture;

namespace {

// Builds a JSON array holding a single engine record with the given url and type, plus one
// language whose param is "main".
QString engineText(const QString& url, int type = 0) {
    const QJsonObject engine{
        {"url", url},    {"appId", "app1"},
        {"appKey", "k"}, {"desc", "AIUI"},
        {"type", type},  {"lang", QJsonArray{QJsonObject{{"desc", "中文"}, {"param", "main"}}}}};
    return QString::fromUtf8(QJsonDocument(QJsonArray{engine}).toJson());
}

TEST(WickamPluginTest, ConfigurationTextBecomesEngineAndLanguageRecords) {
    TestConfig* config = TestConfig::instance();
    // One engine with two languages; every language record takes its appId from the engine it sits
    // in.
    const QString two =
        R"([{"url":"wss://h/v1/aiui","appId":"a1","appKey":"k","appSecret":"s","desc":"A","type":1,)"
        R"("lang":[{"desc":"中文","param":"main"},{"desc":"English","param":"english"}]}])";
    config->setEngineConfigs(two);
    ASSERT_EQ(config->engineConfigList().size(), 1);
    EXPECT_EQ(config->firstEngineConfig().type, 1);
    EXPECT_EQ(config->firstEngineConfig().appSecret, "s");
    ASSERT_EQ(config->languageConfigs().size(), 2);
    EXPECT_EQ(config->languageConfigs()[1].appId, "a1");
    EXPECT_EQ(config->languageConfigs()[1].param, "english");
    // Each text replaces the records: the speed run times the engine it handed over.
    config->setEngineConfigs(two);
    EXPECT_EQ(config->engineConfigList().size(), 1);
    // Mixed entries: a string type, a bare string element and a fractional type. The next checks
    // show how each one is read.
    config->setEngineConfigs(R"([{"appId":"b","type":"1"},"text",{"appId":"c","type":1.5}])");
    ASSERT_EQ(config->engineConfigList().size(), 3);
    EXPECT_EQ(config->firstEngineConfig().appId, "b");
    EXPECT_EQ(config->firstEngineConfig().type, 0) << "a string type reads as 0";
    EXPECT_TRUE(config->engineConfigList()[1].appId.isEmpty()) << "a string gives an empty record";
    EXPECT_EQ(config->engineConfigList()[2].type, 0);
    // None of the three entries has "lang", so the language list ends up empty rather than keeping
    // the previous two.
    EXPECT_TRUE(config->languageConfigs().isEmpty()) << "no lang, no languages";
    EXPECT_EQ(config->engineConfigByAppId("c").appId, "c");
    EXPECT_TRUE(config->engineConfigByAppId("zz").appId.isEmpty());
    // Text that does not parse clears the records, but the raw text is kept as it was given.
    config->setEngineConfigs("not json");
    EXPECT_TRUE(config->engineConfigList().isEmpty());
    EXPECT_EQ(config->engineConfigs(), "not json");
}

/// An HTTP proxy stand-in on 127.0.0.1 that either refuses (closed port) or stays silent.
struct SilentProxy {
    // Listens on an ephemeral localhost port, so the tests read the port back from serverPort().
    QTcpServer server;
    // Holds every accepted socket, so each connection stays open and gets no reply.
    QList<QTcpSocket*> clients;
    SilentProxy() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection())
                clients << s;
        });
    }
};

// Returns a port that nothing listens on once the probe goes out of scope at the end of the
// function.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

struct SpeedRun {
    QMap<QString, qint64> result;
    int reports = 0;
    std::unique_ptr<ProxySpeedTester> tester;
    // The connection is made only after the tester has been constructed, so a run that ends at
    // once must still reach this slot.
    void start() {
        tester = std::make_unique<ProxySpeedTester>();
        QObject::connect(tester.get(), &ProxySpeedTester::testFinished,
                         [this](QMap<QString, qint64>& map) {
                             result = map;
                             ++reports;
                         });
    }
    // Polls until the first report has arrived, or gives up after ms milliseconds.
    bool wait(int ms = 8000) {
        return testsupport::waitUntil([this] { return reports > 0; }, ms);
    }
};

TEST(WickamPluginTest, SpeedRunTimesEachEntryDirectOrFailed) {
    SpeechServiceFixture service;
    ASSERT_TRUE(service.start());
    TestConfig::instance()->setEngineConfigs(engineText(service.url("/v1/aiui")));
    const QString refused = QStringLiteral("127.0.0.1:%1").arg(closedPort());
    // The two empty entries share one map key, so only two keys can come back.
    TestConfig::instance()->setProxyList({"", refused, ""});
    SpeedRun run;
    QElapsedTimer clock;
    clock.start();
    run.start();
    ASSERT_TRUE(run.wait());
    // Three attempts with two 500 ms gaps between them give at least 1000 ms.
    EXPECT_GE(clock.elapsed(), 1000) << "500 ms between attempts";
    EXPECT_EQ(run.result.keys(), QStringList({"", refused}));
    EXPECT_GE(run.result.value(""), 0);
    EXPECT_EQ(run.result.value(refused), -1);
    // Both direct entries reached the service, and the refused proxy never did.
    EXPECT_EQ(service.peers().size(), 2);
    // Waits past one more gap to confirm that testFinished does not fire a second time.
    QTest::qWait(600);
    EXPECT_EQ(run.reports, 1);
}

TEST(WickamPluginTest, SilentProxyFailsAfterTheAttemptLimit) {
    SpeechServiceFixture service;
    ASSERT_TRUE(service.start());
    TestConfig::instance()->setEngineConfigs(engineText(service.url("/v1/aiui")));
    SilentProxy silent;
    const QString entry = QStringLiteral("127.0.0.1:%1").arg(silent.server.serverPort());
    TestConfig::instance()->setProxyList({entry});
    SpeedRun run;
    QElapsedTimer clock;
    clock.start();
    run.start();
    ASSERT_TRUE(run.wait(15000));
    // A proxy that accepts but never answers is given up on only after repeated attempts, which
    // take at least 9 s here.
    EXPECT_GE(clock.elapsed(), 9000);
    EXPECT_EQ(run.result.value(entry), -1);
}

TEST(WickamPluginTest, UnbuildableEngineTypeRecordsFailureAndGoesOn) {
    // Type 3 is an engine type that no factory builds, so every entry fails with -1, even the
    // direct one.
    TestConfig::instance()->setEngineConfigs(engineText("ws://127.0.0.1:1/v1/aiui", 3));
    TestConfig::instance()->setProxyList({"p", ""});
    SpeedRun run;
    run.start();
    ASSERT_TRUE(run.wait());
    EXPECT_EQ(run.result.value("p"), -1);
    EXPECT_EQ(run.result.value(""), -1);
}

TEST(WickamPluginTest, ARunThatEndsAtOnceStillReachesWhoConnectedAfterTheStart) {
    const struct {
        const char* name;
        QStringList proxies;
        QMap<QString, qint64> result;
    } cases[] = {
        {"one entry, an engine type no factory builds", {"p"}, {{"p", -1}}},
        {"no entry at all", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestConfig::instance()->setEngineConfigs(engineText("ws://127.0.0.1:1/v1/aiui", 3));
        TestConfig::instance()->setProxyList(c.proxies);
        // Connected once the constructor has returned, as the plug-in object does.
        SpeedRun run;
        run.start();
        // The first case gets a failure for its single entry, and the second case gets an empty
        // map. Both must report exactly once.
        ASSERT_TRUE(run.wait(30000));
        EXPECT_EQ(run.result, c.result);
        QTest::qWait(100);
        EXPECT_EQ(run.reports, 1);
    }
}

TEST(WickamPluginTest, ShortenedListEndsTheRun) {
    SpeechServiceFixture service;
    ASSERT_TRUE(service.start());
    TestConfig::instance()->setEngineConfigs(engineText(service.url("/v1/aiui")));
    TestConfig::instance()->setProxyList({"", "", ""});
    SpeedRun run;
    run.start();
    // The list shrinks to one entry while the run is under way, so the run stops after the first
    // attempt.
    TestConfig::instance()->setProxyList({""});
    ASSERT_TRUE(run.wait());
    // The service saw a single connection, from the one remaining entry.
    EXPECT_EQ(service.peers().size(), 1);
}

} // namespace
