/*
 * Tests the WebSocket connection layer that WsAsrEngine gives its subclasses, using ProbeEngine, a
 * small subclass that sends raw binary chunks and a "--end--" marker. Hooks on ProbeEngine switch
 * on-demand connecting, the plain-text setting, detailed errors and a send gate. It also counts
 * signed URLs, can make signing fail and records the time of each write. chunk() tags each payload
 * with its index, and indexOf reads it back, so tests can check frame order on the
 * WsRecordingServer side. The cases cover queuing while connecting, pacing, order across threads,
 * renewal by connection age, backlog warnings and drops, error reporting, TLS, the plain-text
 * choice, and proxy selection.
 */
#include "CommException.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "logic/businessLogic/AsrEngine/WsAsrEngine.h"
#include "support/LogCapture.h"
#include "support/LoopbackPort.h"
#include "support/TestSupport.h"
#include "support/WsTestPeers.h"

#include <QNetworkProxy>
#include <QSettings>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::waitUntil;
using testsupport::WsRecordingServer;

/// The least engine on the shared session: raw binary chunks, "--end--" as the end marker.
class ProbeEngine : public WsAsrEngine {
public:
    // Defaults: connect only when open() is called, honour the plain-text setting, and report
    // short errors. Tests use brace initialisation in the same field order.
    struct Choices {
        bool onDemand = false;
        bool noWss = true;
        bool detailed = false;
    };
    // The timer starts at construction, so writeTimes holds milliseconds since the engine was
    // built.
    ProbeEngine(const QString& url, Choices choices)
        : WsAsrEngine(url, 0, "ProbeEngine"), m_choices(choices) {
        clock.start();
    }
    using WsAsrEngine::socket;
    // Counts every call, so tests can tell how many connection attempts reached signing. When
    // failSigning is set, it throws before returning the URL.
    QString buildUrl() override {
        ++urlsBuilt;
        if (failSigning)
            throw CommException(QStringLiteral("no signing key"));
        return url;
    }
    void start() override { clean(); }
    void stop() override { stopAudio(); }
    void OnTextMessageReceived(QString) override {}
    QString engineName() override { return QStringLiteral("probe"); }
    // The gate is opened before flushing, because flushQueue sends nothing while mayStream() is
    // false.
    void openGate() {
        gate = true;
        flushQueue();
    }

    int urlsBuilt = 0;
    bool failSigning = false;
    bool gate = true;
    QElapsedTimer clock;
    QList<qint64> writeTimes;

protected:
    // Records when each write happens, so the pacing gap between queued chunks can be measured.
    void writeChunk(const QByteArray& pcm) override {
        writeTimes << clock.elapsed();
        socket()->sendBinaryMessage(pcm);
    }
    void writeEndOfAudio() override { socket()->sendBinaryMessage(QByteArrayLiteral("--end--")); }
    QString errorSource() const override { return QStringLiteral("Probe识别服务"); }
    bool connectsOnDemand() const override { return m_choices.onDemand; }
    bool honoursNoWss() const override { return m_choices.noWss; }
    bool detailedErrors() const override { return m_choices.detailed; }
    bool mayStream() const override { return gate; }

private:
    Choices m_choices;
};

// Fills size bytes with index & 0x7f, then overwrites the start with the index and a colon. For
// example, chunk(12) is "12:" followed by 1277 bytes of value 12. The size must be at least the
// tag's length.
QByteArray chunk(int index, int size = 1280) {
    QByteArray bytes(size, static_cast<char>(index & 0x7f));
    const QByteArray tag = QByteArray::number(index) + ':';
    bytes.replace(0, tag.size(), tag);
    return bytes;
}

// Reads the digits before the first colon. "--end--" has no colon, so the whole text is parsed and
// gives 0; that is why callers map the end marker to -1 themselves.
int indexOf(const QByteArray& bytes) {
    return bytes.left(bytes.indexOf(':')).toInt();
}

class WsConnection : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen());
        // The defaults of a fresh settings file, as at start-up.
        Configurations::get()->appConfig.load();
        Configurations::get()->appConfig.setNoWss(false);
    }
    void TearDown() override { Configurations::get()->appConfig.setNoWss(false); }

    // Returns an engine whose connection has finished: one client on the server and the action
    // back at NoAction. It uses EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    std::unique_ptr<ProbeEngine> connectedEngine(ProbeEngine::Choices choices = {}) {
        auto engine = std::make_unique<ProbeEngine>(server.url(), choices);
        engine->open();
        EXPECT_TRUE(waitUntil([&] { return server.clients.size() == 1; }));
        EXPECT_TRUE(waitUntil([&] { return engine->currentAction() == IAsrEngine::NoAction; }));
        return engine;
    }

    WsRecordingServer server;
};

// open() leaves the action at ToStart while the socket connects, so all three chunks queue. The
// connection itself drains them, at least kPacingMs apart.
TEST_F(WsConnection, ChunksQueuedWhileConnectingGoOutPacedRightAfterTheConnection) {
    ProbeEngine engine(server.url(), {});
    engine.open();
    EXPECT_EQ(engine.currentAction(), IAsrEngine::ToStart);
    for (int i = 1; i <= 3; ++i)
        engine.sendAudio(chunk(i));
    EXPECT_EQ(engine.queuedChunks(), 3);

    // No further chunk is needed: the connection itself releases the backlog.
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 3; }));
    ASSERT_EQ(engine.writeTimes.size(), 3);
    for (int i = 1; i < 3; ++i)
        EXPECT_GE(engine.writeTimes.at(i) - engine.writeTimes.at(i - 1), WsAsrEngine::kPacingMs);

    // The queue is empty before chunk 4, so that chunk goes out without waiting.
    ASSERT_TRUE(waitUntil([&] { return !engine.queuedChunks(); }));
    engine.sendAudio(chunk(4));
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 4; }));
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(server.frames.at(i).binary);
        EXPECT_EQ(server.frames.at(i).bytes, chunk(i + 1)) << i;
    }
}

// 300 chunks, a stop and two more chunks are pushed from another thread. The server must see the
// 300 in order and then the end marker. The two later chunks stay queued while the action is
// ToStop, and urlsBuilt stays 1 because no second connection is attempted.
TEST_F(WsConnection, ChunksFromAWorkerThreadKeepTheirOrder) {
    auto engine = connectedEngine({true});
    constexpr int kChunks = 300;
    std::unique_ptr<QThread> worker(QThread::create([&engine] {
        for (int i = 0; i < kChunks; ++i)
            engine->sendAudio(chunk(i, 64));
        engine->stop();
        // Audio after the end marker belongs to the next connection.
        engine->sendAudio(chunk(kChunks, 64));
        engine->sendAudio(chunk(kChunks + 1, 64));
    }));
    worker->start();
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == kChunks + 1; }, 20000))
        << server.frames.size();
    ASSERT_TRUE(worker->wait(5000));
    for (int i = 0; i < kChunks; ++i)
        EXPECT_EQ(indexOf(server.frames.at(i).bytes), i);
    EXPECT_EQ(server.frames.last().bytes, QByteArray("--end--"));
    EXPECT_EQ(engine->currentAction(), IAsrEngine::ToStop);
    ASSERT_TRUE(waitUntil([&] { return engine->queuedChunks() == 2; }));
    EXPECT_EQ(server.frames.size(), kChunks + 1);
    EXPECT_EQ(engine->urlsBuilt, 1);
}

// Connection age comes from the injected clock. At 57 s the chunk goes straight out. At 58 s, the
// reconnect interval, the engine sends the end marker instead, keeps the chunk queued and moves to
// ToStop.
TEST_F(WsConnection, AConnectionAsOldAsTheIntervalEndsAndQueuesTheChunk) {
    ASSERT_EQ(Configurations::get()->appConfig.asrReconnectInterval, 58);
    struct Case {
        int ageSeconds;
        bool renewed;
    };
    for (const Case& c : {Case{57, false}, Case{58, true}}) {
        const QDateTime base = QDateTime::currentDateTime();
        QDateTime current = base;
        // Server records are cleared so that each case's frames start at index 0.
        server.frames.clear();
        server.clients.clear();
        auto engine = std::make_unique<ProbeEngine>(server.url(), ProbeEngine::Choices{true});
        engine->setClock([&current] { return current; });
        engine->open();
        ASSERT_TRUE(waitUntil([&] { return engine->currentAction() == IAsrEngine::NoAction; }));
        current = base.addSecs(c.ageSeconds);
        engine->sendAudio(chunk(1));
        ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 1; })) << c.ageSeconds;
        if (c.renewed) {
            EXPECT_EQ(server.frames.at(0).bytes, QByteArray("--end--"));
            EXPECT_EQ(engine->currentAction(), IAsrEngine::ToStop);
            EXPECT_EQ(engine->queuedChunks(), 1);
        } else {
            EXPECT_EQ(server.frames.at(0).bytes, chunk(1));
            EXPECT_EQ(engine->currentAction(), IAsrEngine::NoAction);
            EXPECT_EQ(engine->queuedChunks(), 0);
        }
    }
}

// Renewal at an age of 100 s ends the first connection. The server closes it after the end marker,
// and the engine returns to NoAction, unconnected. The next chunk opens a second connection, with
// a second signed URL, and that connection carries the held chunk 1 and then chunk 2.
TEST_F(WsConnection, ARenewedConnectionCarriesTheQueuedChunk) {
    const QDateTime base = QDateTime::currentDateTime();
    QDateTime current = base;
    ProbeEngine engine(server.url(), {true});
    engine.setClock([&current] { return current; });
    // The service closes after the end marker, as the real ones do.
    server.onFrame = [](QWebSocket* peer, const WsRecordingServer::Frame& frame) {
        if (frame.bytes == "--end--")
            peer->close();
    };
    engine.open();
    ASSERT_TRUE(waitUntil([&] { return engine.currentAction() == IAsrEngine::NoAction; }));
    current = base.addSecs(100);
    engine.sendAudio(chunk(1));
    ASSERT_TRUE(waitUntil([&] {
        return engine.currentAction() == IAsrEngine::NoAction &&
               engine.socket()->state() == QAbstractSocket::UnconnectedState;
    }));
    engine.sendAudio(chunk(2));
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 3; }));
    EXPECT_EQ(server.frames.at(1).bytes, chunk(1));
    EXPECT_EQ(server.frames.at(2).bytes, chunk(2));
    EXPECT_EQ(server.frames.at(1).connection, 1);
    EXPECT_EQ(engine.urlsBuilt, 2);
}

// With no open() and no on-demand connecting, every chunk waits and no URL is signed. Chunks 1–20
// log nothing; chunk 21 and each chunk after it add one WARN line with the warning text.
TEST_F(WsConnection, TheQueueWarnsFromTheTwentyFirstChunkOn) {
    testsupport::LogCapture capture;
    const QString warning = QStringLiteral("识别服务的wss端口没有连接上 !");
    const auto warnings = [&] {
        int count = 0;
        for (const QString& line : capture.lines())
            if (line.contains(warning) && line.contains(QLatin1String("WARN")))
                ++count;
        return count;
    };
    // Never opened and not connecting by itself: every chunk waits.
    ProbeEngine engine(server.url(), {false});
    for (int i = 1; i <= 20; ++i)
        engine.sendAudio(chunk(i));
    EXPECT_EQ(warnings(), 0);
    engine.sendAudio(chunk(21));
    EXPECT_EQ(warnings(), 1);
    engine.sendAudio(chunk(22));
    EXPECT_EQ(warnings(), 2);
    EXPECT_EQ(engine.queuedChunks(), 22);
    EXPECT_EQ(engine.urlsBuilt, 0);
}

TEST_F(WsConnection, ABacklogBeyondSixtySecondsDropsTheOldestAudioWithOneWarning) {
    testsupport::LogCapture capture;
    // Ten chunks of this size reach kMaxQueuedBytes. After the stop adds the end marker, chunks 10
    // and 11 each push the queue over the limit, so the two oldest audio chunks, 0 and 1, are
    // dropped and one WARN line is logged. That leaves 10 + 1 + 2 − 2 = 11 entries.
    constexpr int kBig = WsAsrEngine::kMaxQueuedBytes / 10;
    ProbeEngine engine(server.url(), {false});
    for (int i = 0; i < 10; ++i)
        engine.sendAudio(chunk(i, kBig));
    EXPECT_EQ(engine.queuedChunks(), 10);
    engine.stop();
    engine.sendAudio(chunk(10, kBig));
    engine.sendAudio(chunk(11, kBig));
    // Two audio chunks went; the end marker is never dropped.
    EXPECT_EQ(engine.queuedChunks(), 11);
    int overflowLines = 0;
    for (const QString& line : capture.lines())
        if (line.contains(QLatin1String("WARN")) && line.contains(QStringLiteral("丢弃")))
            ++overflowLines;
    EXPECT_EQ(overflowLines, 1) << qPrintable(capture.lines().join('\n'));

    // The connection sends 2 through 9 and then the end marker, which makes 9 frames; chunks 10
    // and 11 stay behind the marker.
    engine.open();
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 9; }, 10000));
    QList<int> order;
    for (const auto& frame : server.frames)
        order << (frame.bytes == "--end--" ? -1 : indexOf(frame.bytes));
    EXPECT_EQ(order, (QList<int>{2, 3, 4, 5, 6, 7, 8, 9, -1}));
    // What came after the end marker waits for the next connection.
    EXPECT_EQ(engine.queuedChunks(), 2);
    EXPECT_EQ(engine.currentAction(), IAsrEngine::ToStop);
}

// A stop that arrives while queued chunks are still draining puts the end marker behind all four
// of them.
TEST_F(WsConnection, StopDuringTheDrainEndsBehindTheBacklog) {
    ProbeEngine engine(server.url(), {false});
    engine.open();
    for (int i = 1; i <= 4; ++i)
        engine.sendAudio(chunk(i));
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 1; }));
    engine.stop();
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 5; }));
    EXPECT_EQ(server.frames.last().bytes, QByteArray("--end--"));
    EXPECT_EQ(engine.currentAction(), IAsrEngine::ToStop);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(indexOf(server.frames.at(i).bytes), i + 1);
}

// With mayStream() false, chunks stay queued even on a finished connection. processEvents gives
// any pending send a chance to run before the count is checked.
TEST_F(WsConnection, AGateHoldsAudioUntilItOpens) {
    ProbeEngine engine(server.url(), {false});
    engine.gate = false;
    engine.open();
    ASSERT_TRUE(waitUntil([&] { return engine.currentAction() == IAsrEngine::NoAction; }));
    engine.sendAudio(chunk(1));
    engine.sendAudio(chunk(2));
    QCoreApplication::processEvents();
    EXPECT_EQ(engine.queuedChunks(), 2);
    engine.openGate();
    engine.sendAudio(chunk(3));
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 3; }));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(indexOf(server.frames.at(i).bytes), i + 1);
}

// An on-demand chunk starts a connection at once, which signs a URL. The refusal is reported with
// errorSource() and the socket error name, and the action returns to NoAction. The next chunk
// tries again, and both chunks stay queued.
TEST_F(WsConnection, ARefusedConnectionReturnsToNoActionAndTheNextChunkRetries) {
    // A port that was free a moment ago: nothing listens there now.
    const quint16 closedPort = testsupport::freeLoopbackPort();
    ASSERT_NE(closedPort, 0);
    ProbeEngine engine(QStringLiteral("ws://127.0.0.1:%1/asr").arg(closedPort), {true});
    QSignalSpy errors(&engine, &IAsrEngine::error);
    engine.sendAudio(chunk(1));
    EXPECT_EQ(engine.urlsBuilt, 1);
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return engine.currentAction() == IAsrEngine::NoAction; }));
    EXPECT_EQ(errors.at(0).at(0).toString(), QStringLiteral("Probe识别服务"));
    EXPECT_TRUE(errors.at(0).at(1).toString().contains(QLatin1String("ConnectionRefusedError")));
    engine.sendAudio(chunk(2));
    EXPECT_EQ(engine.urlsBuilt, 2);
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 2; }));
    EXPECT_EQ(engine.queuedChunks(), 2);
}

// When buildUrl throws, the attempt is logged at FATAL and the action stays at NoAction. Once
// signing works, the next chunk connects and sends chunk 1 and then chunk 2.
TEST_F(WsConnection, AFailureWhileSigningIsLoggedAndLeavesTheEngineIdle) {
    testsupport::LogCapture capture;
    ProbeEngine engine(server.url(), {true});
    engine.failSigning = true;
    engine.sendAudio(chunk(1));
    EXPECT_EQ(engine.currentAction(), IAsrEngine::NoAction);
    bool logged = false;
    for (const QString& line : capture.lines())
        logged = logged || (line.contains(QLatin1String("FATAL")) &&
                            line.contains(QStringLiteral("打开连接失败: connectIdentifyServer:")));
    EXPECT_TRUE(logged);
    // The next chunk tries again, and succeeds once signing does.
    engine.failSigning = false;
    engine.sendAudio(chunk(2));
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 2; }));
    EXPECT_EQ(indexOf(server.frames.at(0).bytes), 1);
    EXPECT_EQ(engine.urlsBuilt, 2);
}

// OnError is called directly on an engine that never connected, so the state is UnconnectedState
// and the action is NoAction. The message lists the state, the error name and the action.
// RemoteHostClosedError is logged at TRACE and the other errors at FATAL. With detailed errors, a
// suffix with the error text is added.
TEST_F(WsConnection, ErrorTextsAndLevels) {
    struct Case {
        QAbstractSocket::SocketError error;
        bool detailed;
        const char* level;
        QString message;
    };
    const QString three =
        QStringLiteral("连接状态:UnconnectedState,Socket服务信息:%1,识别模块动作:NoAction");
    const QList<Case> cases = {
        {QAbstractSocket::RemoteHostClosedError, false, "TRACE",
         three.arg("RemoteHostClosedError")},
        {QAbstractSocket::ConnectionRefusedError, false, "FATAL",
         three.arg("ConnectionRefusedError")},
        {QAbstractSocket::SslHandshakeFailedError, false, "FATAL",
         three.arg("SslHandshakeFailedError")},
        {QAbstractSocket::HostNotFoundError, true, "FATAL",
         three.arg("HostNotFoundError") + QStringLiteral(",出错信息:")},
    };
    for (const Case& c : cases) {
        testsupport::LogCapture capture;
        ProbeEngine engine(server.url(), {false, true, c.detailed});
        QSignalSpy errors(&engine, &IAsrEngine::error);
        engine.OnError(c.error);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors.at(0).at(0).toString(), QStringLiteral("Probe识别服务"));
        const QString message = errors.at(0).at(1).toString();
        EXPECT_TRUE(message.startsWith(c.message)) << qPrintable(message);
        if (!c.detailed) {
            EXPECT_EQ(message, c.message);
        }
        bool logged = false;
        for (const QString& line : capture.lines())
            logged = logged || (line.contains(message) && line.contains(QLatin1String(c.level)));
        EXPECT_TRUE(logged) << c.level << qPrintable(capture.lines().join('\n'));
    }
}

// A failed TLS handshake is reported without turning the plain-text setting on, in memory or in
// the settings file. The retry fails on TLS again, and the plain peer never receives an HTTP
// request.
TEST_F(WsConnection, AFailedHandshakeIsReportedAndLeavesPlainTextOff) {
    // A plain server behind a "wss" address: the TLS handshake cannot succeed.
    testsupport::PlainHttpPeer plain;
    ASSERT_TRUE(plain.listen());
    ProbeEngine engine(plain.url(QStringLiteral("wss")), {true});
    QSignalSpy errors(&engine, &IAsrEngine::error);
    engine.open();
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }, 10000));
    EXPECT_TRUE(errors.at(0).at(1).toString().contains(QLatin1String("SslHandshakeFailedError")))
        << qPrintable(errors.at(0).at(1).toString());
    EXPECT_FALSE(Configurations::get()->appConfig.noWss);
    QSettings file(AppConfig::settingsFilePath(), QSettings::IniFormat);
    EXPECT_FALSE(file.value(QStringLiteral("/Setting/bNoWss"), false).toBool());

    // The next attempt stays on TLS.
    ASSERT_TRUE(waitUntil([&] { return engine.currentAction() == IAsrEngine::NoAction; }));
    errors.clear();
    engine.open();
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }, 10000));
    EXPECT_TRUE(errors.at(0).at(1).toString().contains(QLatin1String("SslHandshakeFailedError")));
    EXPECT_EQ(plain.requests, 0);
}

// The plain-text choice is applied only by engines whose honoursNoWss() is true. The second engine
// ignores it, tries TLS against a plain peer and fails.
TEST_F(WsConnection, TheUsersPlainTextChoiceAppliesToEnginesThatHonourIt) {
    Configurations::get()->appConfig.setNoWss(true);
    ProbeEngine plain(server.url(QStringLiteral("wss")), {false, true});
    plain.open();
    plain.sendAudio(chunk(1));
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 1; }));

    testsupport::PlainHttpPeer http;
    ASSERT_TRUE(http.listen());
    ProbeEngine tls(http.url(QStringLiteral("wss")), {false, false});
    QSignalSpy errors(&tls, &IAsrEngine::error);
    tls.open();
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }, 10000));
    EXPECT_TRUE(errors.at(0).at(1).toString().contains(QLatin1String("SslHandshakeFailedError")));
}

TEST_F(WsConnection, TlsToATrustedServer) {
    // The test certificate is trusted on the client side, so the on-demand TLS connection succeeds
    // and both chunks arrive in order.
    testsupport::TestTls tls;
    ASSERT_TRUE(tls.ok);
    tls.trustInClients();
    WsRecordingServer secure(QWebSocketServer::SecureMode, tls.server);
    ASSERT_TRUE(secure.listen());
    ProbeEngine engine(secure.url(QStringLiteral("wss")), {true});
    engine.sendAudio(chunk(1));
    engine.sendAudio(chunk(2));
    ASSERT_TRUE(waitUntil([&] { return secure.frames.size() == 2; }, 10000));
    EXPECT_EQ(indexOf(secure.frames.at(1).bytes), 2);
}

// Sets the global state that proxy selection reads: the product's useProxy flag, RunEnv::area and
// the proxy setting. The destructor resets all three so later tests start without a proxy.
struct ProxyFixture {
    ProxyFixture(bool useProxy, int area, const QString& setting) {
        product.useProxy = useProxy;
        context.productInfo = &product;
        RunEnv::area = area;
        Configurations::get()->appConfig.setProxyServer(setting);
    }
    ~ProxyFixture() {
        context.productInfo = nullptr;
        RunEnv::area = 0;
        Configurations::get()->appConfig.setProxyServer(QString());
    }
    ProductInfo product;
    DeviceContext context;
};

// A proxy is made only when useProxy is set, the area is 2 and the setting is not empty. It is an
// HTTP proxy with host and port split at the colon. A missing port gives 3128, and a port that
// does not parse gives 0. The socket gets the same proxy.
TEST_F(WsConnection, ProxyTable) {
    struct Case {
        bool useProxy;
        int area;
        QString setting;
        bool expected;
        QString host;
        int port;
    };
    const QList<Case> cases = {
        {true, 2, "proxy.example", true, "proxy.example", 3128},
        {true, 2, "proxy.example:8080", true, "proxy.example", 8080},
        {true, 2, "proxy.example:abc", true, "proxy.example", 0},
        {false, 2, "proxy.example:8080", false, {}, 0},
        {true, 1, "proxy.example:8080", false, {}, 0},
        {true, 2, "", false, {}, 0},
    };
    for (const Case& c : cases) {
        ProxyFixture fixture(c.useProxy, c.area, c.setting);
        ProbeEngine engine(server.url(), {});
        engine.setContext(&fixture.context);
        EXPECT_EQ(engine.context(), &fixture.context);
        ASSERT_EQ(engine.networkProxy() != nullptr, c.expected) << qPrintable(c.setting);
        if (!c.expected)
            continue;
        EXPECT_EQ(engine.networkProxy()->type(), QNetworkProxy::HttpProxy);
        EXPECT_EQ(engine.networkProxy()->hostName(), c.host);
        EXPECT_EQ(engine.networkProxy()->port(), c.port);
        EXPECT_EQ(engine.socket()->proxy().hostName(), c.host);

        // Set once: a later context keeps it.
        Configurations::get()->appConfig.setProxyServer(QStringLiteral("other:1"));
        DeviceContext later;
        later.productInfo = &fixture.product;
        engine.setContext(&later);
        EXPECT_EQ(engine.networkProxy()->hostName(), c.host);
        later.productInfo = nullptr;
    }
}

// With the proxy pointed at a local CONNECT tunnel, the chunk still reaches the server. The tunnel
// sees exactly one CONNECT request, naming the server's address and port.
TEST_F(WsConnection, AudioGoesThroughTheProxyTunnel) {
    testsupport::ConnectProxy tunnel;
    ASSERT_TRUE(tunnel.listen());
    ProxyFixture fixture(true, 2, QStringLiteral("127.0.0.1:%1").arg(tunnel.port()));
    ProbeEngine engine(server.url(), {true});
    engine.setContext(&fixture.context);
    engine.sendAudio(chunk(1));
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 1; }, 10000));
    ASSERT_EQ(tunnel.requests.size(), 1);
    EXPECT_TRUE(tunnel.requests.at(0).startsWith(
        QStringLiteral("CONNECT 127.0.0.1:%1 ").arg(server.port())))
        << qPrintable(tunnel.requests.at(0));
}

} // namespace
