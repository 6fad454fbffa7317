/*
 * Tests WebServerHelper, which writes a configuration for an external web server process, starts
 * it on the configured port and stops or kills it. The fixture needs the server executable and
 * places the served files before each test. One test searches for a free port, checks that a
 * second start is refused, fetches pages over HTTP, kills the server and starts it again. The
 * other checks that stop with no start of its own leaves other processes running.
 */
#include "support/LogCapture.h"
#include "support/LoopbackPort.h"
#include "support/TestSupport.h"

#include "config/Configurations.h"
#include "util/WebServerHelper.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

using testsupport::LogCapture;
using testsupport::waitUntil;

namespace {

/// A helper with a page in its html folder, and a file only this run placed beside it, which
/// tells its server from another program that took the port first.
class WebServerHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::install();
        // The test cannot run at all without the server binary, so SetUp fails at once if it is
        // missing.
        ASSERT_FALSE(QStandardPaths::findExecutable("nginx", {"/usr/sbin"}).isEmpty())
            << "nginx-light is not installed";
        // htmlFolder() is static, so these files exist before any helper is built.
        ASSERT_TRUE(QDir().mkpath(WebServerHelper::htmlFolder()));
        QFile page(WebServerHelper::htmlFolder() + "/index.html");
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<h1>pelorin page</h1>\n");
        QFile check(WebServerHelper::htmlFolder() + "/port-check.txt");
        ASSERT_TRUE(check.open(QIODevice::WriteOnly));
        check.write(mark);
    }

    bool servesOwnFiles(quint16 on) const {
        return testsupport::httpGet(on, "/port-check.txt").endsWith(mark);
    }

    // A fresh UUID for each fixture instance, so an earlier run's file cannot match.
    const QByteArray mark = QUuid::createUuid().toByteArray();
};

TEST_F(WebServerHelperTest, ServesThePageUntilKilledAndStartsOnce) {
    WebServerHelper helper;
    // The callback is tried on candidate ports until it returns true; 0 means none worked.
    const quint16 port = testsupport::startOnFreePort([&](quint16 candidate) {
        Configurations::get()->appConfig.webServerPort = candidate;
        QString output = "stale";
        // isRunning must overwrite the output text even when it reports false; the "stale" checks
        // below show that.
        if (helper.isRunning(&output))
            return false; // taken already: another port
        EXPECT_FALSE(output.isEmpty());
        EXPECT_NE(output, "stale");

        LogCapture::clear();
        helper.start();
        helper.start(); // the one process is already running
        // The server may accept connections before the event loop has delivered "started".
        if (waitUntil(
                [&] {
                    return helper.isRunning() && LogCapture::contains("Nginx started !") &&
                           servesOwnFiles(candidate);
                },
                10000))
            return true;
        // Stopping before another candidate is tried keeps a half-started process from holding
        // this port.
        helper.stop();
        return false;
    });
    ASSERT_NE(port, 0) << "the web server did not start on a free port";
    EXPECT_TRUE(LogCapture::contains("Nginx is already running"));
    EXPECT_TRUE(LogCapture::contains("workingDirectory - "));

    QFile conf(WebServerHelper::configFilePath());
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    // The written configuration binds only to the loopback address on the chosen port.
    EXPECT_TRUE(conf.readAll().contains("listen 127.0.0.1:" + QByteArray::number(port) + ";"));

    const QByteArray reply = testsupport::httpGet(port, "/index.html");
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200")) << reply.left(80).constData();
    EXPECT_TRUE(reply.contains("<h1>pelorin page</h1>"));
    EXPECT_TRUE(reply.contains("Content-Type: text/html"));

    QString output;
    helper.killServer();
    // After killServer, isRunning must be false straight away, with no wait.
    EXPECT_FALSE(helper.isRunning(&output));

    // The same process object starts again; the stop at destruction ends it.
    helper.start();
    // Ten seconds are allowed again, since the restart is asynchronous too.
    ASSERT_TRUE(waitUntil([&] { return helper.isRunning() && servesOwnFiles(port); }, 10000));
    helper.stop();
    EXPECT_FALSE(helper.isRunning());
}

TEST_F(WebServerHelperTest, StopWithoutAStartTouchesNoProcess) {
    QProcess bystander;
    // An unrelated process that must survive the helper's stop.
    bystander.start("sleep", {"30"});
    ASSERT_TRUE(bystander.waitForStarted());

    LogCapture::clear();
    {
        // The scope also runs the destructor, so neither the explicit stop nor the one at
        // destruction may end the bystander.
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
