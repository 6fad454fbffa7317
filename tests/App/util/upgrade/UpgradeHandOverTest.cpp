/*
 * Checks how UpgradeHelper hands work to a separate update service and updater program.
 * quitUpgradeService writes one indented JSON quit command over a local socket named
 * UpdateServiceName, while startLocalUpdate and startUpdater launch the executable at updaterPath.
 * The fixture installs a shell script at that path that prints each argument on its own line into
 * a record file in a scratch folder, so a test can wait for the record and compare the argument
 * list. TearDown deletes the script before the base teardown, so later tests find no updater.
 */
#include "UpgradeFixture.h"
#include "support/LogCapture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

namespace {

using upgradetest::readFile;
using upgradetest::writeFile;

/// Qt's messages of the process while it lives.
using DebugCapture = testsupport::LogCapture::QtMessages;

class UpgradeHandOver : public upgradetest::UpgradeTest {
protected:
    void TearDown() override {
        QFile::remove(UpgradeHelper::updaterPath());
        UpgradeTest::TearDown();
    }
    /// A stand-in updater that writes each argument on a line of the record file.
    QString installUpdater(const QString& path = UpgradeHelper::updaterPath()) {
        // The script's printf repeats its format once per argument, so the record holds one line
        // per argument; with no arguments it prints the format once with an empty value, which is
        // why the no-argument test expects exactly one line end.
        writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + recordPath().toUtf8() + "\"\n");
        // Owner-only read, write and execute; without the execute bit the helper could not start
        // the script.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QString recordPath() const { return scratch.filePath("updater-arguments.txt"); }
    bool waitForRecord() {
        // The record counts as complete once it ends in a line end, because the script runs in its
        // own process and may still be writing when the helper returns.
        return testsupport::waitUntil([&] { return readFile(recordPath()).endsWith('\n'); });
    }

    QTemporaryDir scratch;
};

TEST_F(UpgradeHandOver, QuitSendsOneIndentedCommandOnItsOwnConnection) {
    const QString name = QLatin1String(UpgradeHelper::UpdateServiceName);
    // Removes a leftover socket of the same name, so listen does not fail on a stale server.
    QLocalServer::removeServer(name);
    QLocalServer server;
    ASSERT_TRUE(server.listen(name)) << server.errorString().toStdString();
    // A bare name resolves to a socket under the temporary folder, which is where the helper's
    // client must connect.
    EXPECT_TRUE(server.fullServerName().startsWith(QDir::tempPath()));

    UpgradeHelper::instance()->quitUpgradeService();

    ASSERT_TRUE(testsupport::waitUntil([&] { return server.hasPendingConnections(); }));
    QLocalSocket* peer = server.nextPendingConnection();
    QByteArray received;
    // Keeps reading until the helper has disconnected and nothing is left, so a command that
    // arrives in pieces is still collected whole.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        received += peer->readAll();
        return peer->state() == QLocalSocket::UnconnectedState && peer->bytesAvailable() == 0;
    }));
    received += peer->readAll();
    const QJsonObject expected{{"command", "quit"}, {"params", QJsonObject()}};
    EXPECT_EQ(QJsonDocument::fromJson(received).object(), expected);
    // The byte comparison pins the exact Indented serialization, not only equal JSON content.
    EXPECT_EQ(received, QJsonDocument(expected).toJson(QJsonDocument::Indented));
    // Spins briefly with a condition that never holds, giving a second connection time to show up
    // before checking there is none.
    testsupport::waitUntil([] { return false; }, 100);
    EXPECT_FALSE(server.hasPendingConnections());
}

TEST_F(UpgradeHandOver, WithoutAServiceTheClientErrorIsLoggedAndTheCallReturns) {
    QLocalServer::removeServer(QLatin1String(UpgradeHelper::UpdateServiceName));
    DebugCapture capture;
    QElapsedTimer clock;
    clock.start();
    UpgradeHelper::instance()->quitUpgradeService();
    // With no listening server the call must return before the write timeout instead of blocking,
    // and it logs exactly one client error.
    EXPECT_LT(clock.elapsed(), UpgradeHelper::ServiceWriteTimeoutMs);
    EXPECT_EQ(DebugCapture::lines().filter(QStringLiteral("Client error:")).size(), 1)
        << DebugCapture::lines().join('\n').toStdString();
}

TEST_F(UpgradeHandOver, TheUpdaterGetsTheLocalUpdateCommandAndTheProgramsPath) {
    installUpdater();
    EXPECT_TRUE(UpgradeHelper::instance()->startLocalUpdate());
    ASSERT_TRUE(waitForRecord());
    EXPECT_EQ(QString::fromUtf8(readFile(recordPath())),
              QStringLiteral("do_local_update\n") + QCoreApplication::applicationFilePath() +
                  QLatin1Char('\n'));
}

// A script found only by searching PATH, under another name, is not used: both entry points log
// "updater not found:" and nothing writes the record.
TEST_F(UpgradeHandOver, AnUpdaterOnlyOnThePathIsNotStarted) {
    QTemporaryDir pathFolder;
    installUpdater(pathFolder.filePath("Tesmond"));
    const QByteArray savedPath = qgetenv("PATH");
    // Prepends the folder so a PATH search would find the script first; PATH is restored before
    // the wait.
    qputenv("PATH", pathFolder.path().toUtf8() + ':' + savedPath);
    EXPECT_FALSE(UpgradeHelper::instance()->startLocalUpdate());
    UpgradeHelper::instance()->startUpdater();
    qputenv("PATH", savedPath);
    // Gives a wrongly started script time to write its record before checking that it is absent.
    testsupport::waitUntil([] { return false; }, 300);
    EXPECT_FALSE(QFile::exists(recordPath()));
    EXPECT_EQ(log("updater not found:").size(), 2);
}

TEST_F(UpgradeHandOver, StartUpdaterStartsItWithoutArguments) {
    installUpdater();
    UpgradeHelper::instance()->startUpdater();
    ASSERT_TRUE(waitForRecord());
    EXPECT_EQ(log("Upgrade program started. checking update ...").size(), 1);
    EXPECT_EQ(readFile(recordPath()), "\n");
}

} // namespace
