/*
 * Tests SocketHelper, which owns an optional data server and an optional message server, each
 * created by start() from the ports in the global configuration. Every test writes those ports
 * before it builds a helper. Whether or not a server exists, sendVoice emits dataVoice and each
 * sendMessage overload emits dataMessage. The last test connects a real TCP client to check that
 * audio bytes reach it in order and that the helper's destruction drops it.
 */
#include "support/LogCapture.h"
#include "support/LoopbackPort.h"
#include "support/TestSupport.h"

#include "Socket/SocketServer.h"
#include "config/Configurations.h"
#include "util/SocketHelper.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using testsupport::LogCapture;
using testsupport::waitUntil;

namespace {

// Writes into the shared configuration singleton, so the value lasts into later tests until it is
// overwritten.
void setPorts(int dataPort, int messagePort) {
    Configurations::get()->appConfig.socketDataPort = dataPort;
    Configurations::get()->appConfig.socketMessagePort = messagePort;
}

struct PortCase {
    const char* name;
    bool dataOn;
    // Both -1 and 0 are used as "off" values, to show that zero, like a negative port, creates no
    // server.
    int dataOff; // the "off" value used when the server is not wanted
    bool messageOn;
    int messageOff;
};

class SocketHelperPortsTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(SocketHelperPortsTest, ServersExistOnlyForPortsAboveZeroAndSignalsAlwaysFire) {
    const PortCase& c = GetParam();
    // A free loopback port is found only for the servers the case wants on.
    setPorts(c.dataOn ? testsupport::freeLoopbackPort() : c.dataOff,
             c.messageOn ? testsupport::freeLoopbackPort() : c.messageOff);
    SocketHelper helper;
    helper.start();
    EXPECT_EQ(helper.dataServer() != nullptr, c.dataOn);
    EXPECT_EQ(helper.messageServer() != nullptr, c.messageOn);
    if (helper.dataServer()) {
        EXPECT_TRUE(helper.dataServer()->isListening());
    }
    if (helper.messageServer()) {
        EXPECT_TRUE(helper.messageServer()->isListening());
    }

    QSignalSpy voices(&helper, &SocketHelper::dataVoice);
    QSignalSpy messages(&helper, &SocketHelper::dataMessage);
    // No client is connected, yet each call must still emit its signal once.
    helper.sendVoice("pcm");
    helper.sendMessage(QByteArray("key data"));
    // The raw-bytes, three-text and SocketMessage overloads each count once, giving three
    // dataMessage emissions.
    helper.sendMessage("device", "deviceConnected", "Pen");
    helper.sendMessage(SocketMessage{"device", "deviceDisconnected", "Pen"});
    ASSERT_EQ(voices.count(), 1);
    EXPECT_EQ(voices.at(0).at(0).toByteArray(), QByteArray("pcm"));
    ASSERT_EQ(messages.count(), 3);
    EXPECT_EQ(messages.at(0).at(0).toByteArray(), QByteArray("key data"));
}

INSTANTIATE_TEST_SUITE_P(Ports, SocketHelperPortsTest,
                         ::testing::Values(PortCase{"BothOff", false, -1, false, -1},
                                           PortCase{"DataOnly", true, 0, false, 0},
                                           PortCase{"MessageOnly", false, 0, true, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SocketHelperTest, DeviceMessageIsOneCompactObjectOfThreeTexts) {
    // With both ports off no server is created; only the emitted bytes are checked.
    setPorts(-1, -1);
    SocketHelper helper;
    QSignalSpy messages(&helper, &SocketHelper::dataMessage);
    // The text mixes non-ASCII characters and embedded quotes, so parsing the result shows that
    // the quotes were escaped.
    const QString text = QString::fromUtf8("Pen 连接成功 \"x\"");
    helper.sendMessage("device", "deviceConnected", text);
    ASSERT_EQ(messages.count(), 1);
    const QByteArray bytes = messages.at(0).at(0).toByteArray();
    // A single line means the JSON is written in compact form, not indented.
    EXPECT_FALSE(bytes.contains('\n'));

    QJsonParseError error{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QString::fromLocal8Bit(bytes).toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << bytes.constData();
    const QJsonObject object = doc.object();
    // QJsonObject::keys() returns its keys sorted, so this shows there are exactly these three and
    // no more.
    EXPECT_EQ(object.keys(), (QStringList{"code", "message", "type"}));
    for (const QString& key : object.keys())
        EXPECT_TRUE(object.value(key).isString()) << qPrintable(key);
    EXPECT_EQ(object.value("code").toString(), "device");
    EXPECT_EQ(object.value("type").toString(), "deviceConnected");
    // As the locale's code page carries it.
    EXPECT_EQ(object.value("message").toString(), QString::fromLocal8Bit(text.toLocal8Bit()));
}

TEST(SocketHelperTest, DataClientGetsTheAudioBytesInOrderFromAnyThread) {
    // install() makes the log capture static, so the "ignored" line of the second start can be
    // checked.
    LogCapture::install();
    setPorts(testsupport::freeLoopbackPort(), -1);
    auto helper = std::make_unique<SocketHelper>();
    QSignalSpy clients(helper.get(), &SocketHelper::clientChange);
    helper->start();
    helper->start(); // refused: the same server stays
    Server::SocketServer* server = helper->dataServer();
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(LogCapture::contains("a second start is ignored"));

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server->serverPort());
    // clientChange(true) must have fired exactly once by the time the server lists one client.
    ASSERT_TRUE(waitUntil([&] { return server->getClients().size() == 1; }));
    ASSERT_EQ(clients.count(), 1);
    EXPECT_TRUE(clients.at(0).at(0).toBool());

    QByteArray expected;
    QList<QByteArray> chunks;
    for (int i = 0; i < 40; ++i) {
        // 40 chunks of 997 bytes come to 39880 bytes; the fill letter repeats every 26 chunks, so
        // byte 0 holds the chunk's index and keeps chunks 0 and 26 apart.
        QByteArray chunk(997, char('a' + i % 26));
        chunk[0] = char(i);
        chunks << chunk;
        expected += chunk;
    }
    // The first chunk is sent from the test thread and the rest from another thread; the
    // byte-for-byte comparison later shows the order holds across the threads.
    helper->sendVoice(chunks.first());
    std::thread audio([&] {
        for (int i = 1; i < chunks.size(); ++i)
            helper->sendVoice(chunks.at(i));
    });
    audio.join();

    QByteArray got;
    // readAll is added to got on each poll, because the bytes may arrive over many reads.
    ASSERT_TRUE(waitUntil([&] {
        got += client.readAll();
        return got.size() >= expected.size();
    }));
    EXPECT_EQ(got, expected);

    // Destroying the helper must close the server side, which the client sees as UnconnectedState.
    helper.reset();
    EXPECT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
}

} // namespace
