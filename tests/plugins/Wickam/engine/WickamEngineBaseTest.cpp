/*
 * Tests the behaviour that AIUIEngine shares with the engine base: the log form of results, how
 * proxy text is parsed, the engine factory, the device id taken from network adapters, audio
 * queueing and pacing, the 58 second limit on a connection's age, the queue warning, and
 * connections through an HTTP proxy. ConnectedRun provides a fresh service, a still clock and a
 * timed engine. Frames and peers are read back from the SpeechServiceFixture, and each
 * reconnection shows up as a new peer index.
 */
#include "EngineTestSupport.h"
#include "SpeechServiceFixture.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "support/TinyProxy.h"

#include "engine/AIUIEngine.h"
#include "engine/EngineHelper.h"
#include "engine/XFEngine.h"

#include <QTcpServer>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>

using namespace wickamtest;
using testsupport::LogCapture;

namespace {

/// The AIUI engine with the send time of each audio frame on the engine's side.
class TimedAIUIEngine : public AIUIEngine {
public:
    using AIUIEngine::AIUIEngine;
    // Elapsed milliseconds at which each audio frame was handed to the socket, counted from the
    // first frame.
    QList<qint64> sentAtMs;
    QElapsedTimer clock;

protected:
    // Records the time before forwarding the frame, so the gaps measure the engine's own pacing.
    void sendAudioFrame(const QByteArray& pcm) override {
        if (!clock.isValid())
            clock.start();
        sentAtMs << clock.elapsed();
        AIUIEngine::sendAudioFrame(pcm);
    }
};

// Keeps only binary frames. A peer of -1 keeps frames from every connection, and any other value
// keeps one connection's frames.
QByteArrayList binaryFrames(const QList<SpeechServiceFixture::Frame>& frames, int peer = -1) {
    QByteArrayList out;
    for (const auto& frame : frames)
        if (frame.binary && (peer < 0 || frame.peer == peer))
            out << frame.bytes;
    return out;
}

quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

TEST(WickamEngineBaseTest, ResultLogFormNamesTheFourFields) {
    AsrResult empty;
    // The log form starts with a comma, leaves content out and shows -1 as the default isFinish.
    EXPECT_EQ(empty.toString(), ",text : ,finishText : ,isCorrectFinish : false,isFinish : -1");
    AsrResult full;
    full.text = "a%1";
    full.finishText = "b";
    full.isCorrectFinish = true;
    full.isFinish = 1;
    full.content = "not shown";
    EXPECT_EQ(full.toString(), ",text : a%1,finishText : b,isCorrectFinish : true,isFinish : 1");
}

TEST(WickamEngineBaseTest, ProxyTextBecomesAnHttpProxyOfTheSocket) {
    const struct {
        const char* text;
        const char* host;
        int port;
    } cases[] = {{"a", "a", 3128}, {"a:8080", "a", 8080}, {"a:", "a", 0}, {"a:x", "a", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        AIUIEngine engine("ws://127.0.0.1:1/v1/aiui", "id", "key");
        engine.setProxy(c.text);
        const QNetworkProxy proxy = engine.webSocket()->proxy();
        EXPECT_EQ(proxy.type(), QNetworkProxy::HttpProxy);
        EXPECT_EQ(proxy.hostName(), c.host);
        EXPECT_EQ(proxy.port(), c.port);
        EXPECT_TRUE(proxy.user().isEmpty());
        EXPECT_EQ(engine.proxy, c.text);
    }
    AIUIEngine direct("ws://127.0.0.1:1/v1/aiui", "id", "key");
    // Empty proxy text leaves the socket on DefaultProxy rather than setting an HTTP proxy.
    direct.setProxy(QString());
    EXPECT_EQ(direct.webSocket()->proxy().type(), QNetworkProxy::DefaultProxy);
}

TEST(WickamEngineBaseTest, FactoryBuildsTheTwoServiceEnginesOnly) {
    LogCapture log;
    std::unique_ptr<IEngine> aiui(
        EngineHelper::createEngine(IEngine::AIUI, "wss://h/v1/aiui", "id", "k", "s"));
    std::unique_ptr<IEngine> xf(
        EngineHelper::createEngine(IEngine::XF_ASR, "wss://h/v2/iat", "id", "k", "s"));
    ASSERT_TRUE(aiui && xf);
    EXPECT_TRUE(dynamic_cast<AIUIEngine*>(aiui.get()));
    EXPECT_EQ(aiui->engineType(), IEngine::AIUI);
    // The AIUI engine does not keep the secret passed to the factory, and the XF engine does.
    EXPECT_TRUE(aiui->appSecret.isEmpty());
    EXPECT_TRUE(dynamic_cast<XFEngine*>(xf.get()));
    EXPECT_EQ(xf->engineType(), IEngine::XF_ASR);
    EXPECT_EQ(xf->appSecret, "s");
    EXPECT_EQ(xf->langParam, "main");
    EXPECT_EQ(xf->action, IEngine::NoAction);
    EXPECT_TRUE(log.contains("Create IEngine::AIUI -"));
    EXPECT_TRUE(log.contains("Create IEngine::XF_ASR -"));
    // GOOGLE_ASR and ENGINE_UNKNOWN give a null engine and an "Unkown Engine" log line.
    for (auto type : {IEngine::GOOGLE_ASR, IEngine::ENGINE_UNKNOWN}) {
        EXPECT_EQ(EngineHelper::createEngine(type, "u", "i", "k", "s"), nullptr);
    }
    EXPECT_TRUE(log.contains("Unkown Engine: IEngine::GOOGLE_ASR"));
    EXPECT_TRUE(log.contains("Unkown Engine: IEngine::ENGINE_UNKNOWN"));
}

TEST(WickamEngineBaseTest, DeviceIdComesFromTheFirstUsableAdapter) {
    const QString zeros(32, QLatin1Char('0'));
    const QString longId = QStringLiteral("0123456789abcdef0123456789abcdef01");
    const struct {
        const char* name;
        QList<NetworkAdapter> list;
        QString id;
        bool warns;
    } cases[] = {
        {"loopback, down and idle adapters are passed over",
         adapters({adapter("00:00:00:00:00:01", true, true, true),
                   adapter("11:11:11:11:11:11", false, true, false),
                   adapter("22:22:22:22:22:22", true, false, false),
                   adapter("AA:BB:CC:DD:EE:FF", true, true, false),
                   adapter("33:33:33:33:33:33", true, true, false)}),
         QStringLiteral("00000000000000000000aabbccddeeff"), false},
        {"no adapter", {}, zeros, true},
        {"only loopback", adapters({adapter("00:00:00:00:00:00", true, true, true)}), zeros, true},
        {"an empty address", adapters({adapter("", true, true, false)}), zeros, true},
        {"32 or more characters stay",
         adapters({adapter("0123456789ABCDEF0123456789ABCDEF01", true, true, false)}), longId,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        AIUIEngine engine("ws://127.0.0.1:1/v1/aiui", "id", "key");
        const QList<NetworkAdapter> list = c.list;
        // The list is copied into the lambda, so the source stays valid after the case ends.
        engine.setAdapterSource([list] { return list; });
        EXPECT_EQ(engine.authId(), c.id);
        EXPECT_EQ(log.contains("没有获取到有效的mac地址"), c.warns);
    }
}

/// The engine on a fresh service, with a clock the test moves and no network adapter.
struct ConnectedRun {
    SpeechServiceFixture service;
    TestClock clock;
    std::unique_ptr<TimedAIUIEngine> engine;
    std::unique_ptr<EngineEvents> events;

    bool setUp() {
        if (!service.start())
            return false;
        engine = std::make_unique<TimedAIUIEngine>(service.url("/v1/aiui"), "id", "key");
        engine->setClock(clock.source());
        // An empty adapter list, so the auth_id is 32 zeros.
        engine->setAdapterSource([] { return QList<NetworkAdapter>(); });
        events = std::make_unique<EngineEvents>(engine.get());
        return true;
    }
    bool waitConnected(int count) {
        return testsupport::waitUntil([&] { return events->count("connected") >= count; });
    }
};

TEST(WickamEngineBaseTest, AudioBeforeStartOpensAndQueuedChunksGoOutPacedInOrder) {
    ConnectedRun run;
    ASSERT_TRUE(run.setUp());
    LogCapture log;
    // Audio before any start opens the socket by itself, and the action becomes ToStart.
    run.engine->sendAudio("a");
    EXPECT_EQ(run.engine->action, IEngine::ToStart);
    run.engine->sendAudio("b");
    run.engine->sendAudio("c");
    EXPECT_FALSE(log.contains("识别服务的wss端口没有连接上"));
    ASSERT_TRUE(run.waitConnected(1));
    EXPECT_EQ(run.engine->action, IEngine::NoAction);
    // Queued chunks are not flushed on connect; they wait for the next chunk to arrive.
    EXPECT_TRUE(run.service.frames().isEmpty()) << "queued audio waits for the next chunk";
    run.engine->sendAudio("d");
    ASSERT_TRUE(run.service.waitFor([&] { return run.service.frames().size() >= 4; }));
    EXPECT_EQ(binaryFrames(run.service.frames()), QByteArrayList({"a", "b", "c", "d"}));
    const QList<qint64> at = run.engine->sentAtMs;
    ASSERT_EQ(at.size(), 4);
    // Consecutive frames leave at least 40 ms apart.
    for (int i = 1; i < at.size(); ++i)
        EXPECT_GE(at[i] - at[i - 1], 40) << i;
    ASSERT_EQ(run.service.peers().size(), 1);
    EXPECT_EQ(run.service.peers()[0].origin, run.service.url("/v1/aiui"));
    EXPECT_TRUE(run.service.peers()[0].head.contains("Sec-WebSocket-Version: 13\r\n"));
}

TEST(WickamEngineBaseTest, ExactlyFiftyEightSecondsEndsTheConnectionAndTheNextOneStartsAfresh) {
    ConnectedRun run;
    ASSERT_TRUE(run.setUp());
    run.engine->start();
    ASSERT_TRUE(run.waitConnected(1));
    // At 57 s of connection age the audio still goes out normally.
    run.clock.at = run.clock.at.addSecs(57);
    run.engine->sendAudio("a");
    EXPECT_EQ(run.engine->action, IEngine::NoAction);
    // At exactly 58 s the engine sends the end marker and sets ToStop, and it holds "b" and "c"
    // for the next connection.
    run.clock.at = run.clock.at.addSecs(1);
    LogCapture log;
    run.engine->sendAudio("b");
    EXPECT_EQ(run.engine->action, IEngine::ToStop);
    EXPECT_TRUE(log.contains("服务连接超过58秒, 识别断开重连!"));
    run.engine->sendAudio("c");
    ASSERT_TRUE(run.service.waitFor([&] { return run.service.frames().size() >= 2; }));
    EXPECT_EQ(binaryFrames(run.service.frames()), QByteArrayList({"a", "--end--"}));
    // The service ends the utterance and closes; the next chunk opens a new connection.
    run.service.closePeer(0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return run.events->count("disconnected") == 1; }));
    EXPECT_EQ(run.engine->action, IEngine::NoAction);
    // The closed connection left the action at NoAction, so new audio opens again with ToStart.
    run.engine->sendAudio("d");
    EXPECT_EQ(run.engine->action, IEngine::ToStart);
    ASSERT_TRUE(run.waitConnected(2));
    run.engine->sendAudio("e");
    ASSERT_TRUE(run.service.waitFor([&] { return run.service.frames().size() >= 5; }));
    // The second connection carries the held chunks first, in order, before the new ones.
    EXPECT_EQ(binaryFrames(run.service.frames(), 1), QByteArrayList({"b", "c", "d", "e"}));
    EXPECT_EQ(run.service.peers().size(), 2);
}

TEST(WickamEngineBaseTest, QueueWarnsFromTheTwentyFirstChunkOnlyOutsideAnOpening) {
    {
        ConnectedRun run;
        ASSERT_TRUE(run.setUp());
        LogCapture log;
        run.engine->start();
        // While the socket is still opening, 25 chunks give no warning that the port is not
        // connected.
        for (int i = 0; i < 25; ++i)
            run.engine->sendAudio(QByteArray(1, char('a' + i)));
        EXPECT_FALSE(log.contains("识别服务的wss端口没有连接上"));
    }
    // Nothing listens: each chunk finds the socket unconnected after the failed attempt.
    LogCapture log;
    AIUIEngine engine(QStringLiteral("ws://127.0.0.1:%1/v1/aiui").arg(closedPort()), "id", "key");
    engine.setAdapterSource([] { return QList<NetworkAdapter>(); });
    EngineEvents events(&engine);
    int warnings = 0;
    // Each chunk starts an attempt that fails. The warning appears only from the 21st chunk on,
    // once per chunk.
    for (int i = 1; i <= 22; ++i) {
        engine.sendAudio("x");
        ASSERT_TRUE(testsupport::waitUntil([&] { return events.count("disconnected") >= i; })) << i;
        const int now = log.lines().filter("识别服务的wss端口没有连接上").size();
        EXPECT_EQ(now - warnings, i > 20 ? 1 : 0) << i;
        warnings = now;
    }
}

TEST(WickamEngineBaseTest, ConnectionRunsThroughTheHttpProxy) {
    SpeechServiceFixture service;
    ASSERT_TRUE(service.start());
    testsupport::TinyProxy proxy;
    // tinyproxy connects out from 127.0.0.2, so the service tells a tunnelled peer apart.
    ASSERT_TRUE(proxy.start(
        {QStringLiteral("ConnectPort %1").arg(service.port()), QStringLiteral("Bind 127.0.0.2")}))
        << "tinyproxy must be installed (scripts/debian-packages.txt)";
    AIUIEngine engine(service.url("/v1/aiui"), "id", "key");
    engine.setAdapterSource([] { return QList<NetworkAdapter>(); });
    engine.setProxy(QStringLiteral("127.0.0.1:%1").arg(proxy.port));
    EngineEvents events(&engine);
    engine.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return events.count("connected") == 1; }, 10000))
        << events.events.join(",").toStdString() << events.errors.join(",").toStdString();
    ASSERT_EQ(service.peers().size(), 1);
    // The peer's address shows that the connection came through the proxy.
    EXPECT_EQ(service.peers()[0].address, QHostAddress("127.0.0.2"));
    engine.sendAudio("pcm");
    ASSERT_TRUE(service.waitFor([&] { return service.frames().size() == 1; }));
    EXPECT_EQ(service.frames()[0].bytes, "pcm");
}

TEST(WickamEngineBaseTest, RefusingProxyGivesErrorThenDisconnected) {
    SpeechServiceFixture service;
    ASSERT_TRUE(service.start());
    AIUIEngine engine(service.url("/v1/aiui"), "id", "key");
    engine.setAdapterSource([] { return QList<NetworkAdapter>(); });
    engine.setProxy(QStringLiteral("127.0.0.1:%1").arg(closedPort()));
    EngineEvents events(&engine);
    engine.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return events.count("disconnected") == 1; }));
    // A refused proxy gives error() first and disconnected() after it, and the action returns to
    // NoAction.
    EXPECT_EQ(events.events, QStringList({"error:AIUI识别服务", "disconnected"}));
    EXPECT_TRUE(events.errors.value(0).startsWith("连接状态:"));
    EXPECT_EQ(engine.action, IEngine::NoAction);
    EXPECT_TRUE(service.peers().isEmpty());
}

} // namespace
