/*
 * Drives Server::SocketServer from real QTcpSocket clients on the loopback address, polling with
 * waitUntil so the event loop can deliver accept, read and disconnect events. The fixture starts
 * the server on port 0, which lets the system pick a free port, and records every clientChange
 * emission in a QSignalSpy. Each test then checks the echo reply, the log lines held by
 * LogCapture, the client list, and the spy count, which rises by one on each connect and each
 * disconnect. The start-up failure and the loopback-only binding are checked without the fixture.
 */
#include "Socket/SocketServer.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

using testsupport::LogCapture;
using testsupport::waitUntil;

namespace {

/// A listening server on a free loopback port, with its client signals recorded.
class SocketServerTest : public ::testing::Test {
protected:
    // LogCapture is installed before the server starts so its start-up lines are captured, and the
    // port the system chose is read back for the clients.
    void SetUp() override {
        LogCapture::install();
        server.startServer(0);
        ASSERT_TRUE(server.isListening());
        port = server.serverPort();
    }

    // Waits until both sides agree: the client is connected and the server's list grew by exactly
    // one, so a test never writes before the server has registered the peer. A failed wait is
    // recorded, but the socket is still returned.
    std::unique_ptr<QTcpSocket> connectClient() {
        auto client = std::make_unique<QTcpSocket>();
        const int before = server.getClients().size();
        client->connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(waitUntil([&] {
            return client->state() == QAbstractSocket::ConnectedState &&
                   server.getClients().size() == before + 1;
        }));
        return client;
    }

    // Accumulates bytes over several event-loop passes, since TCP may split the reply, for example
    // 9 bytes arriving as 4 and then 5. If waitUntil gives up, it returns whatever has arrived.
    static QByteArray readUntil(QTcpSocket& client, int size) {
        QByteArray got;
        waitUntil([&] {
            got += client.readAll();
            return got.size() >= size;
        });
        return got;
    }

    Server::SocketServer server;
    // Declared after server, so it is constructed after it and can connect to it. Argument 0 of
    // each emission is read as a bool: true on connect, false on disconnect.
    QSignalSpy changes{&server, &Server::SocketServer::clientChange};
    quint16 port = 0;
};

TEST_F(SocketServerTest, EchoesEachReadAndReportsAClientOnceEachWay) {
    auto client = connectClient();
    ASSERT_EQ(changes.count(), 1);
    EXPECT_TRUE(changes.at(0).at(0).toBool());

    client->write("abc");
    // The reply is the 6-byte prefix "Echo: " plus the 3 bytes sent, so 9 bytes in all.
    EXPECT_EQ(readUntil(*client, 9), QByteArray("Echo: abc"));
    EXPECT_TRUE(LogCapture::contains("New client connected:"));
    EXPECT_TRUE(LogCapture::contains("Received data from client:"));

    client->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return changes.count() == 2; }));
    EXPECT_FALSE(changes.at(1).at(0).toBool());
    EXPECT_TRUE(server.getClients().isEmpty());
    // No second report for the same client.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(SocketServerTest, LogsABlocksSizeAndAtMostItsFirst64Bytes) {
    auto client = connectClient();
    const QByteArray head(64, 'h');
    // The block is 64 + 12 + 500 = 576 bytes. The log must show the full size but only the first
    // 64 bytes, so the marker text placed right after them must not appear.
    const QByteArray block = head + "secret-tail-" + QByteArray(500, 't');
    client->write(block);
    // The echo is the 6 prefix bytes plus the 576-byte block, 582 bytes in all.
    EXPECT_EQ(readUntil(*client, 6 + block.size()).size(), 6 + block.size());
    EXPECT_TRUE(
        LogCapture::contains(QStringLiteral("Received data from client: %1").arg(block.size())));
    EXPECT_TRUE(LogCapture::contains(QString::fromLatin1(head)));
    EXPECT_FALSE(LogCapture::contains(QStringLiteral("secret-tail")));
}

TEST_F(SocketServerTest, AClientOverTheCapIsClosedAndLogged) {
    server.setLimits(2, Server::SocketServer::DefaultMaxBufferedBytes);
    auto first = connectClient();
    auto second = connectClient();
    QTcpSocket third;
    third.connectToHost(QHostAddress::LocalHost, port);
    // The kernel accepts the third connection and the server then closes it, so no clientChange is
    // emitted for it and the list stays at two.
    EXPECT_TRUE(waitUntil([&] { return third.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(server.getClients().size(), 2);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(LogCapture::contains("Refused a socket client"));

    // A place that frees up is taken again.
    first->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return server.getClients().size() == 1; }));
    auto again = connectClient();
    EXPECT_EQ(server.getClients().size(), 2);
}

TEST_F(SocketServerTest, AClientThatStopsReadingIsClosedOnceItsBufferIsFull) {
    server.setLimits(8, 256 * 1024);
    // Never reads: the kernel's buffers fill, then ours, then the client is let go.
    QTcpSocket stalled;
    // A one-byte read buffer stops Qt from draining the kernel buffer, so the receive window fills
    // and the server's outgoing data backs up.
    stalled.setReadBufferSize(1);
    stalled.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return server.getClients().size() == 1; }));
    const int closedBefore = LogCapture::count("Closed the socket client");
    const QByteArray chunk(256 * 1024, 'd');
    // At most 400 broadcasts of 256 KiB (100 MiB), each followed by a 5 ms pause for the server to
    // flush. The loop stops as soon as the stalled client has been dropped.
    for (int i = 0; i < 400 && !server.getClients().isEmpty(); ++i) {
        server.write(chunk);
        waitUntil([] { return false; }, 5);
    }
    EXPECT_TRUE(server.getClients().isEmpty()) << "the stalled client is still served";
    // The close is counted against the lines already logged, so it must happen exactly once.
    EXPECT_EQ(LogCapture::count("Closed the socket client") - closedBefore, 1);

    auto next = connectClient();
    next->write("z");
    EXPECT_EQ(readUntil(*next, 7), QByteArray("Echo: z"));
}

TEST_F(SocketServerTest, WriteReachesOnlyConnectedClients) {
    server.write("nobody"); // no clients: nothing happens

    auto open = connectClient();
    auto leaving = connectClient();
    ASSERT_EQ(server.getClients().size(), 2);

    // Bytes still queued keep the server's side of the second client closing for a while.
    QTcpSocket* leavingPeer = server.getClients().at(1);
    const QByteArray farewell(256 * 1024, 'x');
    leavingPeer->write(farewell);
    // With 256 KiB still pending, disconnectFromHost leaves the socket in ClosingState rather than
    // closing it at once. The assertion makes sure the broadcast below really meets a closing
    // socket.
    leavingPeer->disconnectFromHost();
    ASSERT_EQ(leavingPeer->state(), QAbstractSocket::ClosingState);

    server.write("hello");
    EXPECT_EQ(readUntil(*open, 5), QByteArray("hello"));

    QByteArray gone;
    ASSERT_TRUE(waitUntil([&] {
        gone += leaving->readAll();
        return leaving->state() == QAbstractSocket::UnconnectedState;
    }));
    gone += leaving->readAll();
    // The leaving client gets exactly the queued farewell and none of the later broadcast.
    EXPECT_EQ(gone.size(), farewell.size());
    EXPECT_FALSE(gone.contains("hello"));
}

TEST_F(SocketServerTest, StopEmptiesTheListAtOnceAndKeepsListening) {
    auto first = connectClient();
    auto second = connectClient();

    // stop() clears the list at once but leaves the listener open. The disconnect signals and the
    // peers' closing arrive later through the event loop.
    server.stop();
    EXPECT_TRUE(server.getClients().isEmpty());
    EXPECT_TRUE(server.isListening());
    EXPECT_TRUE(waitUntil([&] { return changes.count() == 4; })); // two in, two out
    EXPECT_TRUE(waitUntil([&] {
        return first->state() == QAbstractSocket::UnconnectedState &&
               second->state() == QAbstractSocket::UnconnectedState;
    }));
    EXPECT_TRUE(LogCapture::contains("All clients have been disconnected."));

    auto again = connectClient();
    again->write("z");
    EXPECT_EQ(readUntil(*again, 7), QByteArray("Echo: z"));
}

TEST(SocketServerStartTest, TakenPortIsLoggedAndAcceptsNobody) {
    LogCapture::install();
    QTcpServer holder;
    // A port already held on loopback makes the server's bind to that port fail.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));

    Server::SocketServer server;
    server.startServer(holder.serverPort());
    EXPECT_FALSE(server.isListening());
    EXPECT_TRUE(LogCapture::contains("Server could not start!"));
}

TEST(SocketServerStartTest, OnlyTheLoopbackAddressIsServed) {
    QHostAddress outside;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
            outside = address;
            break;
        }
    }
    if (outside.isNull())
        GTEST_SKIP() << "this machine has no address but the loopback one";

    Server::SocketServer server;
    server.startServer(0);
    ASSERT_TRUE(server.isListening());
    EXPECT_EQ(server.serverAddress(), QHostAddress(QHostAddress::LocalHost));

    QTcpSocket client;
    client.connectToHost(outside, server.serverPort());
    // After the connect attempt is refused or times out at 2 s, processEvents lets any pending
    // accept reach the server before its list is checked.
    EXPECT_FALSE(client.waitForConnected(2000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.getClients().isEmpty());
}

} // namespace
