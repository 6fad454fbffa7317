/*
 * Tests SingleInstance within this process, using temporary runtime folders. The cases cover the
 * lock file: it is refused while a live instance holds it, taken back after a release, and taken
 * over from a dead pid. They also cover the bounded wait for a previous pid given with
 * --after-pid. On the server side they check the socket's permissions, the single error line for a
 * folder that cannot hold the socket, and replies to activation words. LogCapture is cleared
 * before the cases that count log lines, so the counts cover only that case.
 */
#include "startup/SingleInstance.h"

#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A process id that belonged to a process which has ended.
qint64 deadPid() {
    // Runs /bin/true to the end and returns its id, falling back to 999999 when no id is reported.
    QProcess done;
    done.start(QStringLiteral("/bin/true"), QStringList());
    done.waitForFinished(5000);
    return done.processId() ? done.processId() : 999999;
}

class InstanceLock : public ::testing::Test {
protected:
    void SetUp() override { testsupport::LogCapture::instance().clear(); }
    QTemporaryDir runtime;
};

TEST_F(InstanceLock, ALockHeldByALiveInstanceEndsTheNewStart) {
    SingleInstance running(QStringLiteral("Tavrel"), runtime.path());
    ASSERT_TRUE(running.acquireInstanceLock());
    SingleInstance second(QStringLiteral("Tavrel"), runtime.path());
    // A second lock attempt fails while the first is held, and logs exactly one error line.
    EXPECT_FALSE(second.acquireInstanceLock());
    EXPECT_EQ(testsupport::LogCapture::instance()
                  .matching(QStringLiteral("无法创建共享内存!"), QsLogging::ErrorLevel)
                  .size(),
              1);
    running.releaseInstanceLock();
    // After a release the lock can be taken again, and a released lock is not reported as the lock
    // of a dead owner.
    EXPECT_TRUE(second.acquireInstanceLock());
    EXPECT_TRUE(testsupport::LogCapture::instance()
                    .matching(QStringLiteral("Pelorin is not alive."))
                    .isEmpty());
}

TEST_F(InstanceLock, TheLockOfADeadProcessIsTakenOver) {
    SingleInstance instance(QStringLiteral("Tavrel"), runtime.path());
    QFile stale(instance.lockPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // A stale lock file has the pid, the name and the host name, each on its own line, so it looks
    // like the lock of the same program on this machine.
    stale.write(QByteArray::number(deadPid()) + "\nTavrel\n" +
                QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    EXPECT_TRUE(instance.acquireInstanceLock());
    EXPECT_EQ(testsupport::LogCapture::instance()
                  .matching(QStringLiteral("Pelorin is not alive."))
                  .size(),
              1);
}

TEST(RestartWait, WaitsForTheNamedProcessOnly) {
    // With no --after-pid, a dead pid or the non-numeric value "x1", the wait returns true at
    // once.
    EXPECT_TRUE(SingleInstance::waitForRestartedProcess({QStringLiteral("Tavrel")}));
    EXPECT_TRUE(SingleInstance::waitForRestartedProcess(
        {QStringLiteral("Tavrel"), QStringLiteral("--after-pid"), QString::number(deadPid())}));
    EXPECT_TRUE(SingleInstance::waitForRestartedProcess(
        {QStringLiteral("Tavrel"), QStringLiteral("--after-pid"), QStringLiteral("x1")}));
    QProcess sleeper;
    sleeper.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(sleeper.waitForStarted(5000));
    // The wait is bounded: a process that does not end lets the start go on.
    EXPECT_FALSE(SingleInstance::waitForRestartedProcess(
        {QStringLiteral("--after-pid"), QString::number(sleeper.processId())}, 100));
    sleeper.kill();
    sleeper.waitForFinished(5000);
}

TEST(LocalServer, ListensOverAStaleSocketFileForItsUserOnly) {
    QTemporaryDir runtime;
    SingleInstance instance(QStringLiteral("Tavrel"), runtime.path());
    // An empty regular file left at the socket path must not stop listen from succeeding.
    QFile leftover(instance.socketPath());
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    ASSERT_TRUE(instance.listen());
    EXPECT_TRUE(instance.isListening());
    // No group or other read/write bits may remain on the socket, so only its owner can connect.
    EXPECT_EQ(QFile::permissions(instance.socketPath()) &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
}

} // namespace

namespace {

// A client of the server in this process: sends one word, collects the reply until the server
// closes the connection.
QByteArray ask(const QString& path, const QByteArray& word) {
    // Gives "no connection" when the connect fails, so a failed case shows a readable reply
    // instead of an empty one.
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(5000))
        return "no connection";
    socket.write(word);
    socket.flush();
    QByteArray reply;
    testsupport::waitUntil(
        [&] {
            reply += socket.readAll();
            return socket.state() == QLocalSocket::UnconnectedState;
        },
        5000);
    // The result of the wait is ignored; a server that never closes ends up giving whatever
    // arrived within 5000 ms.
    return reply + socket.readAll();
}

TEST(Activation, ActivateShowsOrRestoresTheWindowAndEchoesTheBytes) {
    QTemporaryDir runtime;
    SingleInstance instance(QStringLiteral("Tavrel"), runtime.path());
    ASSERT_TRUE(instance.listen());
    QWidget window;
    // Activation receives a callable that returns the window to show or restore.
    instance.acceptActivation([&window] { return &window; });

    EXPECT_EQ(ask(instance.socketPath(), "echo"), QByteArray("echo"));
    // An echo is answered but leaves the window hidden.
    EXPECT_FALSE(window.isVisible());

    EXPECT_EQ(ask(instance.socketPath(), "Activate"), QByteArray("Activate"));
    EXPECT_TRUE(window.isVisible());

    window.showMinimized();
    // Minimizing goes through the window system and takes effect later, so this polls for up to
    // 30000 ms.
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.isMinimized(); }, 30000));
    EXPECT_EQ(ask(instance.socketPath(), "ACTIVATE"), QByteArray("ACTIVATE"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !window.isMinimized(); }, 30000));

    // A word that is not known gets an empty reply.
    EXPECT_EQ(ask(instance.socketPath(), "show"), QByteArray());
}

TEST(LocalServer, AFolderThatCannotHoldTheSocketGivesOneErrorLine) {
    testsupport::LogCapture::instance().clear();
    QTemporaryDir runtime;
    SingleInstance instance(QStringLiteral("Tavrel"),
                            runtime.filePath(QStringLiteral("gone/deeper")));
    EXPECT_FALSE(instance.listen());
    EXPECT_EQ(testsupport::LogCapture::instance()
                  .matching(QStringLiteral("local server cannot listen"), QsLogging::ErrorLevel)
                  .size(),
              1);
}

} // namespace
