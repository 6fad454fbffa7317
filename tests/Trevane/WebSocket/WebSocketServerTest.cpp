/*
 * Tests Server::WebSocketServer over raw sockets from RawWebSocket, which lets each test build
 * handshakes and frames byte by byte, plus one run of a Python websockets client. ProbeServer
 * wraps base-class handlers to count sessions, heartbeats and messages in atomics, because the
 * handlers run on the service thread while the test thread polls the counts. The fixture starts a
 * server on a free port, optionally with a heartbeat and limits. connectClient returns a client
 * only after the 101 reply, the greeting text frame and the server's session count have all been
 * seen.
 */
#include "RawWebSocket.h"
#include "support/LogCapture.h"

#include "WebSocket/WebSocket.h"
#include "WebSocket/WebSocketMessage.h"
#include "WebSocket/WebSocketServer.h"

#include "support/TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using Server::WebSocket;
using Server::WebSocketMessage;
using testsupport::LogCapture;

namespace {
// Builds the two-byte big-endian status code that begins a close payload; for example, 1000 gives
// the bytes 0x03 and 0xE8.
std::string closePayload(int code) {
    return std::string{char(code >> 8), char(code & 0xff)};
}

/// Counts what the base class does, from the service thread, for the test thread to read.
class ProbeServer : public Server::WebSocketServer {
public:
    // Calls stop() while ProbeServer's overrides and counters still exist.
    ~ProbeServer() override { stop(); }

    std::atomic<int> open{0};
    std::atomic<int> beats{0};
    std::atomic<int> texts{0};
    std::atomic<int> binaries{0};

protected:
    // Each override calls the base first and only then reads sockets, so open reflects the set
    // after the connection was added or removed.
    void onCreateSession(std::shared_ptr<WebSocket> socket) override {
        WebSocketServer::onCreateSession(socket);
        open = int(sockets.size());
    }
    void onClose(std::shared_ptr<WebSocket> socket) override {
        WebSocketServer::onClose(socket);
        open = int(sockets.size());
    }
    // Counted before the base handles the message. The payload echo gets the reply echo back,
    // which tests use to synchronise with the server.
    void onTextMessage(std::shared_ptr<WebSocket> socket,
                       std::shared_ptr<WebSocketMessage> message) override {
        ++texts;
        WebSocketServer::onTextMessage(socket, message);
        if (message->data() == "echo")
            socket->send("echo back");
    }
    void onBinaryMessage(std::shared_ptr<WebSocket> socket,
                         std::shared_ptr<WebSocketMessage> message) override {
        ++binaries;
        WebSocketServer::onBinaryMessage(socket, message);
    }
    void onBeatHeart() override {
        ++beats;
        WebSocketServer::onBeatHeart();
    }
};

class WebSocketServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::install();
        port = RawSocket::freePort();
    }

    // Builds a fresh server with the given limits. start() must succeed and isUp() must become
    // true before any test connects.
    void startServer(bool heartbeat = false, int intervalMs = 100,
                     const Server::ServiceLimits& limits = {}) {
        server = std::make_unique<ProbeServer>();
        server->setLimits(limits);
        ASSERT_TRUE(server->start("/ws", port, heartbeat, intervalMs));
        ASSERT_TRUE(testsupport::waitUntil([this] { return server->isUp(); }));
    }

    /// A client past the handshake and the greeting.
    std::unique_ptr<RawWebSocket> connectClient() {
        auto client = std::make_unique<RawWebSocket>(port);
        // The count is read before connecting, so the wait below confirms this client's session
        // and not an earlier one.
        const int before = server->open;
        // Any failed step returns null, so the test's check on the pointer reports the failure.
        if (client->handshake().status != 101)
            return nullptr;
        const auto greeting = client->readFrame();
        if (!greeting || greeting->payload != "Socket Connected!")
            return nullptr;
        if (!testsupport::waitUntil([&] { return server->open == before + 1; }))
            return nullptr;
        return client;
    }

    int port = 0;
    std::unique_ptr<ProbeServer> server;
};

TEST_F(WebSocketServerTest, UpgradesOnlyARealHandshake) {
    startServer();
    struct Case {
        const char* name;
        std::string lines;
        std::string key;
        int status;
    };
    const std::string version = "Sec-WebSocket-Version: 13\r\n";
    // Header names and values must match case-insensitively, and Upgrade may appear inside a list.
    // A non-websocket upgrade or a missing key gets 400, version 8 gets 426, and a foreign Origin
    // gets 403.
    const Case cases[] = {
        {"mixed case, listed with keep-alive",
         "Connection: keep-alive, Upgrade\r\nUpgrade: WebSocket\r\n" + version,
         RawWebSocket::sampleKey, 101},
        {"plain GET", "", "", 400},
        {"upgrade to something else", "Connection: Upgrade\r\nUpgrade: h2c\r\n" + version,
         RawWebSocket::sampleKey, 400},
        {"no key", "Connection: Upgrade\r\nUpgrade: websocket\r\n" + version, "", 400},
        {"old version", "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 8\r\n",
         RawWebSocket::sampleKey, 426},
        {"foreign page",
         "Connection: Upgrade\r\nUpgrade: websocket\r\nOrigin: http://evil.example\r\n" + version,
         RawWebSocket::sampleKey, 403},
    };
    for (const auto& c : cases) {
        RawWebSocket client(port);
        const HttpReply reply = client.handshake(c.lines, c.key);
        EXPECT_EQ(reply.status, c.status) << c.name;
        if (c.status == 101) {
            // The accept header must equal the value the protocol derives from sampleKey.
            EXPECT_EQ(reply.header("sec-websocket-accept"), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
            const auto greeting = client.readFrame();
            ASSERT_TRUE(greeting.has_value());
            EXPECT_EQ(greeting->opcode, WebSocketMessage::TEXT_FRAME);
            EXPECT_EQ(greeting->payload, "Socket Connected!");
        }
        // A plain GET must be answered with an empty body, stated as content-length 0.
        if (std::string(c.name) == "plain GET") {
            EXPECT_EQ(reply.header("content-length"), "0");
        }
    }
}

TEST_F(WebSocketServerTest, AnswersPingsNotPongsAndDeliversMessages) {
    startServer();
    auto client = connectClient();
    ASSERT_TRUE(client);

    ASSERT_TRUE(client->sendFrame(WebSocketMessage::PING_FRAME, "abc"));
    auto pong = client->readFrame();
    ASSERT_TRUE(pong.has_value());
    EXPECT_EQ(pong->opcode, WebSocketMessage::PONG_FRAME);
    EXPECT_EQ(pong->payload, "abc");

    // A pong gets no answer: the next frame the client sees answers what it sends after it.
    ASSERT_TRUE(client->sendFrame(WebSocketMessage::PONG_FRAME, "unasked"));
    ASSERT_TRUE(client->sendFrame(WebSocketMessage::PING_FRAME, ""));
    pong = client->readFrame();
    ASSERT_TRUE(pong.has_value());
    EXPECT_EQ(pong->opcode, WebSocketMessage::PONG_FRAME);
    EXPECT_EQ(pong->payload, "");

    // A binary frame gets no reply, so the echo of the following text is the first frame read. The
    // echo also shows that the binary frame was handled, which is why binaries can be checked
    // without waiting.
    ASSERT_TRUE(client->sendFrame(WebSocketMessage::BINARY_FRAME, std::string("\0\1\2", 3)));
    ASSERT_TRUE(client->sendFrame(WebSocketMessage::TEXT_FRAME, "echo"));
    const auto echoed = client->readFrame();
    ASSERT_TRUE(echoed.has_value());
    EXPECT_EQ(echoed->payload, "echo back");
    EXPECT_EQ(server->binaries.load(), 1);
    EXPECT_TRUE(testsupport::waitUntil(
        [] { return LogCapture::contains("Get msg echo from 127.0.0.1:"); }));
}

TEST_F(WebSocketServerTest, EchoesTheClientsCloseStatusAndForgetsTheConnection) {
    startServer();
    struct Case {
        const char* name;
        std::string payload;
        std::string answer;
    };
    // A close with a status gets the same status back, and comparing only two bytes ignores the
    // trailing reason text. A close without a status is answered with 1000.
    const Case cases[] = {
        {"normal", closePayload(1000), closePayload(1000)},
        {"application status", closePayload(4001) + "bye", closePayload(4001)},
        {"no status", "", closePayload(1000)},
    };
    for (const auto& c : cases) {
        auto client = connectClient();
        ASSERT_TRUE(client) << c.name;
        const int closedBefore = LogCapture::count("Closed connection :127.0.0.1:");
        ASSERT_TRUE(client->sendFrame(WebSocketMessage::CONNECTION_CLOSE_FRAME, c.payload));
        const auto answer = client->readFrame();
        ASSERT_TRUE(answer.has_value()) << c.name;
        EXPECT_EQ(answer->opcode, WebSocketMessage::CONNECTION_CLOSE_FRAME) << c.name;
        EXPECT_EQ(answer->payload.substr(0, 2), c.answer) << c.name;
        EXPECT_TRUE(testsupport::waitUntil([this] { return server->open == 0; })) << c.name;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return LogCapture::count("Closed connection :127.0.0.1:") == closedBefore + 1;
        })) << c.name;
        // No further bytes within 3 s, then an orderly close from the server's side.
        EXPECT_TRUE(client->socket().receiveAll(3000).empty());
        EXPECT_TRUE(client->socket().peerClosed()) << c.name;
    }
}

TEST_F(WebSocketServerTest, ClosesOnAMessageOverTheBodyLimit) {
    startServer();
    auto client = connectClient();
    ASSERT_TRUE(client);
    // 70 * 1024 = 71680 bytes, which the test expects to exceed the default body limit. The text
    // handler must never run, and the close status must be 1009.
    client->sendFrame(WebSocketMessage::TEXT_FRAME, std::string(70 * 1024, 'm'));
    const auto answer = client->readFrame();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->opcode, WebSocketMessage::CONNECTION_CLOSE_FRAME);
    EXPECT_EQ(answer->payload.substr(0, 2), closePayload(1009));
    EXPECT_TRUE(testsupport::waitUntil([this] { return server->open == 0; }));
    EXPECT_EQ(server->texts.load(), 0);
}

TEST_F(WebSocketServerTest, HeartbeatPingsAndDropsVanishedPeers) {
    startServer(true, 100);
    auto stays = connectClient();
    auto vanishes = connectClient();
    ASSERT_TRUE(stays && vanishes);
    EXPECT_EQ(server->open.load(), 2);

    // With a 100 ms interval, the next frame from an otherwise idle server is a heartbeat ping
    // with an empty payload.
    const auto ping = stays->readFrame();
    ASSERT_TRUE(ping.has_value());
    EXPECT_EQ(ping->opcode, WebSocketMessage::PING_FRAME);
    EXPECT_EQ(ping->payload, "");

    const int beatsBefore = server->beats;
    // The raw socket closes without a close frame. The server must notice within at most two beats
    // after that.
    vanishes->socket().close();
    EXPECT_TRUE(testsupport::waitUntil([this] { return server->open == 1; }));
    EXPECT_LE(server->beats - beatsBefore, 2);
}

TEST_F(WebSocketServerTest, WithoutHeartbeatNeverBeats) {
    startServer(false);
    auto client = connectClient();
    ASSERT_TRUE(client);
    // Long enough for several ticks of the interval the heartbeat would have.
    EXPECT_FALSE(client->readFrame(500).has_value());
    EXPECT_EQ(server->beats.load(), 0);
}

TEST_F(WebSocketServerTest, DestroyingAStartedServerEndsItsThread) {
    startServer(true, 50);
    auto client = connectClient();
    ASSERT_TRUE(client);
    // Destroying the server must close the client connection and the listening port. The read must
    // bring no further text containing Socket.
    server.reset();
    EXPECT_TRUE(client->socket().receiveAll(3000).find("Socket") == std::string::npos);
    EXPECT_TRUE(client->socket().peerClosed());
    EXPECT_FALSE(RawSocket(port).connected());
}

TEST_F(WebSocketServerTest, RefusesPortsOutsideTheRangeAndATakenPort) {
    // 0 and 70000 lie outside the TCP port range 1 to 65535, so start() must refuse both.
    for (int bad : {0, 70000}) {
        ProbeServer refused;
        EXPECT_FALSE(refused.start("/ws", bad, false, 0)) << bad;
        EXPECT_FALSE(refused.isUp()) << bad;
    }
    startServer();
    ProbeServer second;
    // The fixture's server already holds the port, so a second listen fails and is logged.
    EXPECT_FALSE(second.start("/ws", port, false, 0));
    EXPECT_TRUE(LogCapture::contains("WebSocket service could not listen on 127.0.0.1:"));
}

TEST_F(WebSocketServerTest,
       AConnectionThatAnswersNoPingIsClosedAfterTheIdleTimeOneThatAnswersIsNot) {
    Server::ServiceLimits limits;
    // With pings every 200 ms and a 600 ms idle limit, the silent client is dropped after about
    // three intervals without traffic. The answering client's pongs keep it alive.
    limits.webSocketIdleTimeout = std::chrono::milliseconds(600);
    startServer(true, 200, limits);
    auto silent = connectClient();
    auto answering = connectClient();
    ASSERT_TRUE(silent && answering);

    // The answering client replies to every ping; the silent one never sends a byte.
    std::atomic<bool> done{false};
    // Reads with 100 ms time-outs so the loop rechecks done often, and echoes each ping's payload
    // in a pong.
    std::thread replies([&] {
        while (!done) {
            const auto frame = answering->readFrame(100);
            if (frame && frame->opcode == WebSocketMessage::PING_FRAME)
                answering->sendFrame(WebSocketMessage::PONG_FRAME, frame->payload);
        }
    });
    EXPECT_TRUE(testsupport::waitUntil([this] { return server->open == 1; }, 30000));
    silent->socket().receiveAll(2000);
    EXPECT_TRUE(silent->socket().peerClosed());
    // After another 800 ms, more than the idle limit, the answering client must still be open.
    testsupport::waitUntil([] { return false; }, 800);
    EXPECT_EQ(server->open.load(), 1);
    done = true;
    replies.join();
}

TEST_F(WebSocketServerTest, AConnectionThatNeverCompletesItsHandshakeRequestIsClosed) {
    Server::ServiceLimits limits;
    limits.firstRequestTimeout = std::chrono::milliseconds(500);
    startServer(false, 100, limits);
    RawSocket trickle(port);
    // Sends the request line, then one header about every 100 ms, never the blank line that ends
    // the headers. The server must close the connection once the 500 ms first-request limit
    // passes.
    ASSERT_TRUE(trickle.send("GET /ws HTTP/1.1\r\n"));
    // Within the 30 s connection time-out, but past the first request's deadline.
    for (int i = 0; i < 20 && !trickle.peerClosed(); ++i) {
        trickle.send("X-Slow: 1\r\n");
        trickle.receiveAll(100);
    }
    EXPECT_TRUE(trickle.peerClosed());
}

TEST_F(WebSocketServerTest, ALibraryClientClosesCleanly) {
    const QString python = "/usr/bin/python3";
    QProcess probe;
    probe.start(python, {"-c", "import websockets"});
    // Skips when python3 or its websockets module is missing.
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        GTEST_SKIP() << "python3-websockets is not installed";

    startServer();
    // The script connects, checks the greeting and the echo, sends a ping, and leaves the async
    // with block, which performs the closing handshake. It then asserts close code 1000, and its
    // exit code carries the result.
    const QString script = QStringLiteral(R"(
import asyncio, sys, websockets
async def main(port):
    async with websockets.connect("ws://127.0.0.1:%d/ws" % port, open_timeout=5, close_timeout=5) as ws:
        greeting = await asyncio.wait_for(ws.recv(), 5)
        assert greeting == "Socket Connected!", greeting
        await ws.send("echo")
        assert await asyncio.wait_for(ws.recv(), 5) == "echo back"
        await ws.ping()
    assert ws.close_code == 1000, ws.close_code
asyncio.run(asyncio.wait_for(main(int(sys.argv[1])), 20))
)");
    QProcess client;
    // Output is merged so it can be shown if the exit code check fails.
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(python, {"-c", script, QString::number(port)});
    ASSERT_TRUE(client.waitForFinished(30000));
    EXPECT_EQ(client.exitCode(), 0) << client.readAll().toStdString();
    EXPECT_TRUE(testsupport::waitUntil([this] { return server->open == 0; }));
}

} // namespace
