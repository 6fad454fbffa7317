/*
 * Runs ProcessGuard on small /bin/sh scripts written into a temporary folder. On each start a
 * script appends a line to the file runs and may write its pid to the file pid, so the test can
 * count starts and send signals without reaching into the guard. The cases are: a missing program
 * ends the event loop, each kind of death leads to one restart, a normal exit leads to none, a
 * failed start is retried after a growing delay, and destroying the guard ends the child.
 */
#include "Tool/ProcessGuard.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <mutex>
#include <string>

#include <sys/types.h>

using testsupport::LogCapture;
using testsupport::waitUntil;

namespace {

/// A scratch folder with small shell programs for the guard to run.
class ProcessGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::install();
        ASSERT_TRUE(dir.isValid());
    }

    // Prefixes a shell header and sets owner-only permissions. Leaving out the execute bit yields
    // a file that exists but cannot be started.
    QString script(const QString& name, const QByteArray& body, bool executable = true) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body);
        file.close();
        QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            mode |= QFile::ExeOwner;
        file.setPermissions(mode);
        return path;
    }

    // Each start writes one line, so the line count is the start count, and a missing file means
    // no starts.
    int runs() const {
        QFile file(dir.filePath("runs"));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return file.readAll().count('\n');
    }

    QTemporaryDir dir;
};

TEST_F(ProcessGuardTest, MissingProgramEndsTheEventLoopWithOne) {
    ProcessGuard guard;
    const QString missing = dir.filePath("not-there");
    // The start is queued so that it runs inside exec(), where the guard's exit with code 1 ends
    // the loop. The second timer bounds the wait at 5 s with code 2.
    QTimer::singleShot(0, [&] { guard.startProcess(missing, {}); });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(2); }); // bound, should the exit fail
    EXPECT_EQ(QCoreApplication::exec(), 1);
    EXPECT_TRUE(LogCapture::contains("Executable file does not exist:"));
}

/// Qt warnings of the process while alive.
using QtWarnings = LogCapture::QtMessages;

/// How the first run dies: by its own hand, or by a signal from outside.
struct Death {
    const char* name;
    int signal; // 0: the child raises SIGSEGV itself on its first run
};

class ProcessGuardCrashTest : public ProcessGuardTest, public ::testing::WithParamInterface<Death> {
protected:
    // Returns the pid the current run wrote, or 0 if the file is missing or still empty.
    pid_t childPid() const {
        QFile file(dir.filePath("pid"));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return file.readAll().trimmed().toInt();
    }
};

TEST_P(ProcessGuardCrashTest, DeathBySignalRestartsOnceAndTheNewRunIsLogged) {
    // The script records its pid and a run. When given self and no marker exists, it creates the
    // marker and sends itself SIGSEGV, and the marker makes the second run sleep instead. When
    // given outside, the test kills the first run.
    const QString program = script("crash-once", R"(echo $$ > "$1/pid"
echo run >> "$1/runs"
if [ "$2" = self ] && [ ! -e "$1/marker" ]; then : > "$1/marker"; kill -SEGV $$; fi
exec sleep 30
)");
    QtWarnings warnings({QtWarningMsg});
    ProcessGuard guard;
    const int signal = GetParam().signal;
    guard.startProcess(program, {dir.path(), signal == 0 ? "self" : "outside"});
    if (signal != 0) {
        ASSERT_TRUE(waitUntil([&] { return runs() == 1 && childPid() > 0; }));
        ASSERT_EQ(::kill(childPid(), signal), 0);
    }
    // Two runs means the guard restarted exactly once, and up to 10 s is allowed for it.
    ASSERT_TRUE(waitUntil([&] { return runs() == 2; }, 10000));
    EXPECT_TRUE(LogCapture::contains(program + "\" crashed. Restarting..."));
    EXPECT_TRUE(QtWarnings::contains("crashed. Restarting..."));
    // Two start lines for the program, one for the first run and one for the restart, with the
    // double space matched as logged.
    EXPECT_TRUE(waitUntil([&] { return LogCapture::count(program + "\"  started!") == 2; }));
}

INSTANTIATE_TEST_SUITE_P(Deaths, ProcessGuardCrashTest,
                         ::testing::Values(Death{"OwnSegfault", 0}, Death{"OutsideKill", SIGKILL},
                                           Death{"OutsideTerm", SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProcessGuardTest, NormalExitStartsNothing) {
    const QString program = script("exits", "echo run >> \"$1/runs\"\nexit 3\n");
    ProcessGuard guard;
    guard.startProcess(program, {dir.path()});
    ASSERT_TRUE(waitUntil([&] { return runs() == 1; }));
    // Longer than the first retry delay: a restart would have happened by now.
    waitUntil([] { return false; }, 1800);
    EXPECT_EQ(runs(), 1);
}

TEST_F(ProcessGuardTest, FailedStartIsRetriedAfterAGrowingDelay) {
    const QString program = script("not-executable", "exit 0\n", false);
    ProcessGuard guard;
    guard.startProcess(program, {});
    const QString failure = "Failed to start \"" + program + "\"";
    // A file without execute permission fails to start. Two failures show at least one retry,
    // after which the delay must have grown past 2000 ms.
    ASSERT_TRUE(waitUntil([&] { return LogCapture::count(failure) >= 2; }, 30000));
    EXPECT_GT(guard.retryDelayMs(), 2000);
}

TEST_F(ProcessGuardTest, DestroyingTheGuardEndsTheChild) {
    const QString program = script("lives", "echo $$ > \"$1/pid\"\nexec sleep 30\n");
    auto guard = std::make_unique<ProcessGuard>();
    guard->startProcess(program, {dir.path()});
    QFile pidFile(dir.filePath("pid"));
    ASSERT_TRUE(waitUntil([&] { return pidFile.exists() && pidFile.size() > 0; }));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t pid = pidFile.readAll().trimmed().toInt();
    ASSERT_GT(pid, 0);
    // Signal 0 only checks that the pid exists.
    ASSERT_EQ(::kill(pid, 0), 0);

    // The check below runs right after reset() with no polling, so the guard's destructor must end
    // the child before it returns.
    guard.reset();
    EXPECT_NE(::kill(pid, 0), 0); // gone and reaped
}

} // namespace
