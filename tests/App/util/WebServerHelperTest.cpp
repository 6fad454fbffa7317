#include "LogCapture.h"
#include "TestSupport.h"

#include "config/Configurations.h"
#include "util/WebServerHelper.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

using testsupport::waitUntil;

namespace {

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QByteArray fetch(quint16 port, const QByteArray& path) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(2000))
        return {};
    socket.write("GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray reply;
    waitUntil([&] {
        reply += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    return reply + socket.readAll();
}

/// A helper on a free loopback port with a page in its html folder.
class WebServerHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::install();
        ASSERT_FALSE(QStandardPaths::findExecutable("nginx", {"/usr/sbin"}).isEmpty())
            << "nginx-light is not installed";
        port = freePort();
        Configurations::get()->appConfig.webServerPort = port;
        ASSERT_TRUE(QDir().mkpath(WebServerHelper::htmlFolder()));
        QFile page(WebServerHelper::htmlFolder() + "/index.html");
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<h1>pelorin page</h1>\n");
    }

    quint16 port = 0;
};

TEST_F(WebServerHelperTest, ServesThePageUntilKilledAndStartsOnce) {
    WebServerHelper helper;
    QString output = "stale";
    EXPECT_FALSE(helper.isRunning(&output));
    EXPECT_FALSE(output.isEmpty());
    EXPECT_NE(output, "stale");

    LogCapture::clear();
    helper.start();
    helper.start(); // the one process is already running
    // The server may accept connections before the event loop has delivered "started".
    ASSERT_TRUE(waitUntil(
        [&] { return helper.isRunning() && LogCapture::contains("Nginx started !"); }, 10000));
    EXPECT_TRUE(LogCapture::contains("Nginx is already running"));
    EXPECT_TRUE(LogCapture::contains("workingDirectory - "));

    QFile conf(WebServerHelper::configFilePath());
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(conf.readAll().contains("listen 127.0.0.1:" + QByteArray::number(port) + ";"));

    const QByteArray reply = fetch(port, "/index.html");
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200")) << reply.left(80).constData();
    EXPECT_TRUE(reply.contains("<h1>pelorin page</h1>"));
    EXPECT_TRUE(reply.contains("Content-Type: text/html"));

    helper.killServer();
    EXPECT_FALSE(helper.isRunning(&output));

    // The same process object starts again; the stop at destruction ends it.
    helper.start();
    ASSERT_TRUE(waitUntil([&] { return helper.isRunning(); }, 10000));
    helper.stop();
    EXPECT_FALSE(helper.isRunning());
}

TEST_F(WebServerHelperTest, StopWithoutAStartTouchesNoProcess) {
    QProcess bystander;
    bystander.start("sleep", {"30"});
    ASSERT_TRUE(bystander.waitForStarted());

    LogCapture::clear();
    {
        WebServerHelper helper;
        helper.stop();
    }
    EXPECT_TRUE(LogCapture::contains("Stop Nginx"));
    EXPECT_TRUE(LogCapture::contains("No web server process of this program to stop"));
    EXPECT_EQ(bystander.state(), QProcess::Running);
    bystander.kill();
    bystander.waitForFinished();
}

} // namespace
