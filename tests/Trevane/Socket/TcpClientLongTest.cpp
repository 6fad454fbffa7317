/*
 * Exercises TcpClientLong, a client that reconnects on its own, against a QTcpServer on loopback
 * or against a port known to be closed. StatusRecorder receives status messages through a queued
 * connection, stamps each with its arrival time, and filters them by exact text. The tests check
 * the spacing of retries, the level of each message, reconnection after either side drops the
 * link, that close() ends retries in both states, and the order and logging of sent data.
 */
#include "Socket/TcpClientLong.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <vector>

using testsupport::LogCapture;
using testsupport::waitUntil;

namespace {

/// One status message with the moment it arrived.
struct Status {
    QString text;
    QsLogging::Level level;
    qint64 atMs;
};

/// Records a client's status messages through a queued connection, as a receiver on another
/// thread would get them.
class StatusRecorder {
public:
    // The context QObject owns the connection, so the connection ends when the recorder is
    // destroyed. Queued delivery happens on a later event-loop pass, which waitUntil supplies.
    // atMs counts from construction.
    explicit StatusRecorder(TcpClientLong& client) {
        clock.start();
        QObject::connect(
            &client, &TcpClientLong::statusMessage, &context,
            [this](const QString& text, QsLogging::Level level) {
                seen.push_back({text, level, clock.elapsed()});
            },
            Qt::QueuedConnection);
    }
    // Returns copies of the recorded messages whose text equals the argument exactly, in arrival
    // order.
    std::vector<Status> with(const QString& text) const {
        std::vector<Status> found;
        for (const Status& status : seen)
            if (status.text == text)
                found.push_back(status);
        return found;
    }

private:
    QObject context;
    QElapsedTimer clock;
    std::vector<Status> seen;
};

// Binds port 0 to learn a free port, then releases it when probe goes out of scope, so a connect
// to the returned port is refused.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

TEST(TcpClientLongTest, RetriesEveryThreeSecondsWithOneErrorPerAttempt) {
    TcpClientLong client;
    StatusRecorder recorder(client);
    client.connectToHost("127.0.0.1", freePort());

    // The first attempt and two retries, each refused.
    ASSERT_TRUE(waitUntil([&] {
        // The first attempt plus two retries give three refusals, and the wait ends once both
        // counts match.
        return recorder.with("重连").size() == 2 &&
               recorder.with("SocketError: ConnectionRefusedError").size() == 3;
    }));
    const auto retries = recorder.with("重连");
    EXPECT_EQ(retries[0].level, QsLogging::InfoLevel);
    // At least 2500 ms between the two retries leaves a margin below the three-second interval for
    // timer jitter.
    EXPECT_GE(retries[1].atMs - retries[0].atMs, 2500);
    for (const Status& error : recorder.with("SocketError: ConnectionRefusedError"))
        EXPECT_EQ(error.level, QsLogging::ErrorLevel);
    EXPECT_FALSE(recorder.with("stateChanged: ConnectingState").empty());
    client.close();
}

enum class Drop { ByServer, ByTestTerminate };

class TcpClientLongDropTest : public ::testing::TestWithParam<Drop> {};

TEST_P(TcpClientLongDropTest, LostConnectionIsMadeAgainWithinTheRetryInterval) {
    LogCapture::install();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TcpClientLong client;
    client.connectToHost("127.0.0.1", server.serverPort());
    // The connection must be queued at the server and the client must report itself connected
    // before the peer is taken.
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections() && client.isConnected(); }));
    QTcpSocket* peer = server.nextPendingConnection();

    // Either the server closes its side or the client's testTerminate is called. Both paths must
    // log the reconnect notice and reach the server again.
    if (GetParam() == Drop::ByServer)
        peer->disconnectFromHost();
    else
        client.testTerminate();
    EXPECT_TRUE(waitUntil([&] { return LogCapture::contains(", start to reconnect"); }));
    // hasPendingConnections can be true again only through a new connection, since
    // nextPendingConnection already took the first one.
    EXPECT_TRUE(waitUntil([&] { return server.hasPendingConnections() && client.isConnected(); }));
    client.close();
}

INSTANTIATE_TEST_SUITE_P(Drops, TcpClientLongDropTest,
                         ::testing::Values(Drop::ByServer, Drop::ByTestTerminate),
                         [](const auto& info) {
                             return info.param == Drop::ByServer ? "ServerCloses" : "TestTerminate";
                         });

TEST(TcpClientLongTest, CloseEndsRetriesWhetherConnectedOrRetrying) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TcpClientLong connected;
    connected.connectToHost("127.0.0.1", server.serverPort());
    ASSERT_TRUE(
        waitUntil([&] { return server.hasPendingConnections() && connected.isConnected(); }));
    QTcpSocket* peer = server.nextPendingConnection();

    // This client keeps retrying against a closed port, so close() is also checked in the retrying
    // state.
    TcpClientLong retrying;
    StatusRecorder retries(retrying);
    retrying.connectToHost("127.0.0.1", freePort());
    ASSERT_TRUE(
        waitUntil([&] { return !retries.with("SocketError: ConnectionRefusedError").empty(); }));

    connected.close();
    retrying.close();
    EXPECT_TRUE(waitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
    // Past one retry interval: neither client tries again.
    waitUntil([] { return false; }, 3600);
    EXPECT_FALSE(server.hasPendingConnections());
    EXPECT_TRUE(retries.with("重连").empty());
    EXPECT_FALSE(connected.isConnected());
}

TEST(TcpClientLongTest, SendsInOrderAndKeepsTypedInputOutOfTheLog) {
    LogCapture::install();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TcpClientLong client;
    QStringList received;
    QObject::connect(&client, &TcpClientLong::receiveTcpData,
                     [&](const QString& text) { received << text; });
    client.connectToHost("127.0.0.1", server.serverPort());
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections() && client.isConnected(); }));
    QTcpSocket* peer = server.nextPendingConnection();

    // Ordinary data is expected in the log, while the bytes InPuT must stay out of it. The three
    // sends must arrive back to back in this order.
    client.sendData(QByteArray("InPuT"));
    client.sendData(QByteArray("probe-visible"));
    // The list form sends its items with nothing between them, each in the local 8-bit encoding,
    // as the expected bytes below show.
    client.sendData(QStringList{"one", "two", "drei-ü"});
    const QByteArray expected =
        "InPuTprobe-visible" + QByteArray("onetwo") + QString("drei-ü").toLocal8Bit();
    QByteArray got;
    ASSERT_TRUE(waitUntil([&] {
        got += peer->readAll();
        return got.size() >= expected.size();
    }));
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(LogCapture::contains("probe-visible"));
    EXPECT_FALSE(LogCapture::contains("InPuT"));

    peer->write("pong");
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.join(QString()), "pong");
    client.close();

    // Nothing is queued while disconnected.
    client.sendData(QByteArray("late"));
    EXPECT_TRUE(LogCapture::contains("Failed to Send Data: "));
}

} // namespace
