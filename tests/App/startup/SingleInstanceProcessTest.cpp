/*
 * Runs the built program as real processes on per-test user folders and checks its start-up from
 * outside. It covers a second start that meets the first, takeover after a kill, a restart that
 * waits on a pid, crash dumps, quitting on a signal, cache clearing and leaving user files alone.
 * The SecondStart fixture starts a first instance in SetUp and waits for its URL-scheme step
 * before any case runs. Every further Tavrel in a case gets the same UserFolders, so all of them
 * share one runtime socket, one lock and one data root. Results are judged only from exit codes,
 * log text and files on disk.
 */
#include "TavrelProcess.h"

#include <QDir>
#include <QLocalSocket>
#include <QSettings>

#include <QLocalServer>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using startuptest::Tavrel;
using startuptest::UserFolders;

class SecondStart : public ::testing::Test {
protected:
    void SetUp() override {
        // The first instance is held by pointer so that cases can signal it, wait on its process
        // and read its log after SetUp.
        first = std::make_unique<Tavrel>(folders);
        first->start();
        // The log goes into the failure message, so a start that never reaches running shows how
        // far it got.
        ASSERT_TRUE(first->waitUntilRunning()) << first->log().toStdString();
        // A first run registers the URL scheme through xdg-mime on a background thread. A kill
        // between that child's fork and its exec leaves the child waiting for a parent that is
        // gone, with this instance's lock and socket still open, and every later start would
        // meet an instance that never answers. The cases stop the first instance only after it.
        ASSERT_TRUE(testsupport::waitUntil(
            [this] {
                // Either log line is accepted as the sign that the registration step was reached;
                // the wait gives it up to 30000 ms before the case fails.
                const QString log = first->log();
                return log.contains(QStringLiteral("Schema URL registered:")) ||
                       log.contains(QStringLiteral("registerUrlScheme:"));
            },
            30000))
            << first->log().toStdString();
    }
    // The runtime folder plus "/Tavrel" is the path where cases reach the running instance's local
    // server directly, without starting a second process.
    QString socketPath() const { return folders.path("runtime") + QStringLiteral("/Tavrel"); }

    // Declared before first, so the folders are built before the first instance and destroyed
    // after it.
    UserFolders folders;
    std::unique_ptr<Tavrel> first;
};

TEST_F(SecondStart, StepsRunInOrderAndLogTheirGaps) {
    const QString log = first->log();
    const char* const markers[] = {"初始化日志和App配置完成...",
                                   "tenantName",
                                   "Schema Url name:",
                                   "Is First Opened!",
                                   "Dunnet::chooseServer:",
                                   "start-up: update check in 5000 ms",
                                   "初始化Rest和Socket服务(未开启)",
                                   "Pelorin 界面语言 - ",
                                   "AppConfig.language:",
                                   "初始化内置浏览器设置完成...",
                                   "检测地域,初始化语言参数...",
                                   "开始初始化设备的本地配置...",
                                   "开始初始化事件处理...",
                                   "设置字体...",
                                   "创建主窗体...",
                                   "开始初始化hid设备列表监控..."};
    // Holds where the previous marker was found, and each search starts there; a marker that
    // appears only before its predecessor is reported as missing or out of order.
    int at = 0;
    for (const char* marker : markers) {
        const int found = log.indexOf(QString::fromUtf8(marker), at);
        EXPECT_GE(found, 0) << "missing or out of order: " << marker;
        // On a miss the position stays, so one absent marker does not make every later marker fail
        // as well.
        if (found >= 0)
            at = found;
    }
    EXPECT_FALSE(log.contains(QStringLiteral("Exception Happen!!")));
    // The "not alive" line belongs to taking over a stale lock, as the kill case shows; a first
    // start on fresh folders has no earlier lock to take over.
    EXPECT_FALSE(log.contains(QStringLiteral("Pelorin is not alive.")));
    // The UI language list is asked for; with no backend configured the request fails later.
    EXPECT_TRUE(first->waitForLog(QStringLiteral("requestAppLanguageList error:"), 10000))
        << first->log().toStdString();
}

TEST_F(SecondStart, ANormalSecondStartActivatesTheFirstAndEndsWithOne) {
    Tavrel second(folders);
    second.start();
    // Exit code 1 is how a start that found a running instance ends; the first instance logs the
    // activation it was asked for.
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(first->waitForLog(QStringLiteral("Invoke Window: activate")));
}

TEST_F(SecondStart, AHiddenSecondStartOnlyEchoes) {
    Tavrel second(folders);
    // The -h start only echoes: the first instance receives the message but invokes no window.
    second.start({QStringLiteral("-h")});
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(first->waitForLog(QStringLiteral("Local Server Get Message: echo")));
    EXPECT_FALSE(first->log().contains(QStringLiteral("Invoke Window:")));
}

TEST_F(SecondStart, WordsAreAnsweredWithTheBytesReceivedOthersNot) {
    const struct {
        const char* sent;
        const char* reply;
    } cases[] = {{"ACTIVATE", "ACTIVATE"}, {"Echo", "Echo"}, {"hello", ""}};
    for (const auto& c : cases) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        ASSERT_TRUE(socket.waitForConnected(5000)) << c.sent;
        socket.write(c.sent);
        socket.flush();
        QByteArray reply;
        // The server closes the connection after its one message, with or without a reply.
        testsupport::waitUntil(
            [&] {
                reply += socket.readAll();
                // The wait ends once the server has closed, or once a non-empty reply is at least
                // as long as expected; for "hello" the expected length is 0, so only a close or
                // some unexpected bytes end it.
                return socket.state() == QLocalSocket::UnconnectedState ||
                       (!reply.isEmpty() && reply.size() >= int(qstrlen(c.reply)));
            },
            5000);
        // Picks up bytes that arrived after the last poll; the wait's own result is ignored, so a
        // timeout shows up as a wrong reply.
        reply += socket.readAll();
        EXPECT_EQ(reply, QByteArray(c.reply)) << c.sent;
    }
}

TEST_F(SecondStart, AStartAfterTheFirstWasKilledTakesOver) {
    // SIGKILL gives the program no chance to clean up, so its lock and socket files stay behind
    // for the next start to find.
    ASSERT_TRUE(first->signal(SIGKILL)) << "the program is not running";
    ASSERT_TRUE(first->process().waitForFinished(5000));
    Tavrel next(folders);
    next.start();
    ASSERT_TRUE(next.waitUntilRunning()) << next.log().toStdString();
    // The "not alive" line shows that the next start recognised the lock as one left by a dead
    // owner rather than refusing to run.
    EXPECT_TRUE(next.log().contains(QStringLiteral("Pelorin is not alive.")));
    // The new instance now answers in its place.
    Tavrel third(folders);
    third.start({QStringLiteral("-h")});
    // A third start ending with 1 proves that the taken-over instance now serves the shared
    // socket.
    EXPECT_EQ(third.exitCode(), 1);
}

TEST_F(SecondStart, ASecondStartTouchesNothingTheRunningInstanceOwns) {
    // Prepares what a second start could damage while the first runs: a browser-cache file, a file
    // named like an unfinished save, and a pending clean-cache request.
    const QString root = folders.path("data") + QStringLiteral("/morvanetavrel");
    const QString cacheFile = root + QStringLiteral("/Cache/cef/GPUCache/data_0");
    const QString saving = root + QStringLiteral("/config/pelorin.ini.Ab12Cd");
    QDir().mkpath(QFileInfo(cacheFile).absolutePath());
    QFile(cacheFile).open(QIODevice::WriteOnly);
    QFile(saving).open(QIODevice::WriteOnly); // the running instance in the middle of a save
    {
        QSettings ini(root + QStringLiteral("/config/pelorin.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("/Setting/bCleanCache"), true);
    }
    Tavrel second(folders);
    second.start({QStringLiteral("-h")});
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(QFile::exists(cacheFile)) << "the running instance's browser profile";
    EXPECT_TRUE(QFile::exists(saving));
    const QString log = second.log();
    EXPECT_FALSE(log.contains(QStringLiteral("Clear Cache"))) << log.toStdString();
    // The second start ends before the first-run step, so it does not log the first-run line
    // either.
    EXPECT_FALSE(log.contains(QStringLiteral("Is First Opened!"))) << log.toStdString();
    QSettings ini(root + QStringLiteral("/config/pelorin.ini"), QSettings::IniFormat);
    // The request stays set because the start that ended at the guard never reached cache
    // clearing.
    EXPECT_TRUE(ini.value(QStringLiteral("/Setting/bCleanCache")).toBool());
}

TEST_F(SecondStart, TheFirstRunIsNotRepeatedAfterACrashOfTheFirstSession) {
    EXPECT_TRUE(first->log().contains(QStringLiteral("Is First Opened!")));
    const QString autostart = folders.path("config") + QStringLiteral("/autostart/Pelorin.desktop");
    // The autostart entry may appear a little after start-up, so this waits up to 10000 ms for it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(autostart); }, 10000));
    const QString root = folders.path("data") + QStringLiteral("/morvanetavrel");
    // The flag must already be on disk before the kill, because the killed process writes nothing
    // afterwards.
    EXPECT_TRUE(QSettings(root + QStringLiteral("/config/pelorin.ini"), QSettings::IniFormat)
                    .value(QStringLiteral("/Setting/FirstRunDone"))
                    .toBool());
    ASSERT_TRUE(first->signal(SIGKILL)) << "the program is not running";
    ASSERT_TRUE(first->process().waitForFinished(5000));
    // The user removed the autostart entry. A name like a save's temporary file's may be the
    // user's as well: it is not the program's to delete.
    QFile::remove(autostart);
    const QString leftover = root + QStringLiteral("/config/pelorin.ini.Zq81xP");
    QFile(leftover).open(QIODevice::WriteOnly);

    Tavrel next(folders);
    next.start();
    ASSERT_TRUE(next.waitUntilRunning()) << next.log().toStdString();
    EXPECT_FALSE(next.log().contains(QStringLiteral("Is First Opened!")));
    EXPECT_FALSE(QFile::exists(autostart)) << "the entry the user deleted is not put back";
    EXPECT_TRUE(QFile::exists(leftover)) << "a name the program did not give stays";
}

TEST_F(SecondStart, ARestartWaitsForThePreviousProcess) {
    Tavrel restarted(folders);
    // Passes the first instance's own pid, so the restarted process has to wait until that process
    // has ended.
    restarted.start({QStringLiteral("--after-pid"), QString::number(first->process().processId())});
    ASSERT_TRUE(restarted.waitForLog(QStringLiteral("waiting for the previous process to end:")));
    // The first is ended only after the waiting line has been logged, so the test really covers
    // the waiting path.
    first->process().terminate();
    ASSERT_TRUE(first->process().waitForFinished(10000));
    ASSERT_TRUE(restarted.waitUntilRunning()) << restarted.log().toStdString();
}

TEST_F(SecondStart, ACrashOfTheProgramLeavesItsBacktraceInTheDataRoot) {
    const QString root = folders.path("data") + QStringLiteral("/morvanetavrel");
    // SIGSEGV goes through the program's crash handling, which has to leave exactly one dump in
    // the data root.
    ASSERT_TRUE(first->signal(SIGSEGV)) << "the program is not running";
    ASSERT_TRUE(first->process().waitForFinished(10000));
    EXPECT_EQ(first->process().exitStatus(), QProcess::CrashExit);
    const QStringList dumps = QDir(root).entryList({QStringLiteral("*.dmp")}, QDir::Files);
    ASSERT_EQ(dumps.size(), 1) << dumps.join(QLatin1Char(',')).toStdString();
    // The name is "Tavrel", a three-part version, a date and a six-digit time, with ".dmp" at the
    // end.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Tavrel \\d+\\.\\d+\\.\\d+ "
                                                  "\\d{4}-\\d\\d-\\d\\d-\\d{6}\\.dmp$"))
                    .match(dumps.first())
                    .hasMatch())
        << dumps.first().toStdString();
    QFile dump(root + QLatin1Char('/') + dumps.first());
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    // The dump starts with the signal number, for example "fatal signal 11" where SIGSEGV is 11.
    EXPECT_TRUE(dump.readAll().startsWith("fatal signal " + QByteArray::number(SIGSEGV)));
}

// Without XDG_RUNTIME_DIR, another local user has made the names we would fall back to and
// answers on them: the program uses a private folder of its own and runs.
TEST(PrivateRuntimeFolder, FoldersAndSocketsOfAnotherUserAreNeitherUsedNorChanged) {
    // Handing folders to another uid needs chown, which works only when running as root, so
    // otherwise the case is skipped.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs folders owned by another user";
    UserFolders folders;
    const QString tmp = folders.path("home") + QStringLiteral("/tmp");
    // The fallback name the program would pick under TMPDIR, with the effective uid at the end;
    // under root it is "pelorin-runtime-0".
    const QString taken =
        tmp + QStringLiteral("/pelorin-runtime-") + QString::number(qulonglong(::geteuid()));
    // Creates each folder with mode 0700, then sets the wanted bits with chmod, since mkdir's mode
    // is reduced by the umask. chown gives the folder to uid 65534 and, with gid_t(-1), leaves its
    // group unchanged.
    const auto makeFolder = [](const QString& path, mode_t bits) {
        const QByteArray name = QFile::encodeName(path);
        return ::mkdir(name.constData(), 0700) == 0 && ::chmod(name.constData(), bits) == 0 &&
               ::chown(name.constData(), 65534, gid_t(-1)) == 0;
    };
    // A sticky, world-writable folder, like a shared tmp folder.
    ASSERT_TRUE(makeFolder(tmp, 01777));
    ASSERT_TRUE(makeFolder(taken, 0777));
    ASSERT_TRUE(makeFolder(tmp + QStringLiteral("/runtime-root"), 0700));

    // The other user's servers say yes to whatever they are asked.
    int asked = 0;
    // Two world-accessible servers on the names the program could fall back to; each echoes
    // whatever it is sent, and asked counts every connection they accept.
    std::vector<std::unique_ptr<QLocalServer>> impostors;
    for (const QString& socket :
         {tmp + QStringLiteral("/Tavrel"), taken + QStringLiteral("/Tavrel")}) {
        auto server = std::make_unique<QLocalServer>();
        server->setSocketOptions(QLocalServer::WorldAccessOption);
        ASSERT_TRUE(server->listen(socket)) << socket.toStdString();
        QLocalServer* raw = server.get();
        QObject::connect(raw, &QLocalServer::newConnection, [raw, &asked] {
            // Drains every pending connection, since one signal may stand for several of them.
            while (QLocalSocket* peer = raw->nextPendingConnection()) {
                ++asked;
                QObject::connect(peer, &QLocalSocket::readyRead,
                                 [peer] { peer->write(peer->readAll()); });
            }
        });
        impostors.push_back(std::move(server));
    }

    QProcessEnvironment env = folders.environment();
    // Without XDG_RUNTIME_DIR, and with TMPDIR set to the prepared folder, the program has to
    // choose its runtime folder under tmp.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("TMPDIR"), tmp);
    Tavrel first(folders);
    first.process().setProcessEnvironment(env);
    first.start();
    ASSERT_TRUE(first.waitUntilRunning()) << first.log().toStdString();
    // No connection reached the other user's servers, so the start did not take them for a running
    // instance.
    EXPECT_EQ(asked, 0);

    Tavrel second(folders);
    second.process().setProcessEnvironment(env);
    second.start({QStringLiteral("-h")});
    // The second start still finds the first in the program's private folder and ends with 1.
    EXPECT_EQ(second.exitCode(), 1) << "the second start finds the first";
    EXPECT_TRUE(first.waitForLog(QStringLiteral("Local Server Get Message: echo")));
    EXPECT_EQ(asked, 0);

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(taken).constData(), &info), 0);
    // The other user's folders keep their mode and owner, which shows the program did not change
    // them.
    EXPECT_EQ(info.st_mode & 07777, mode_t(0777));
    EXPECT_EQ(info.st_uid, uid_t(65534));
    ASSERT_EQ(::stat(QFile::encodeName(tmp).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode_t(01777));
}

// A session logout sends SIGTERM, Ctrl+C SIGINT: both take the program's own quit.
TEST(QuitOnSignal, TermAndIntSaveReleaseAndEndWithZero) {
    // Each signal gets fresh folders and a fresh process, so the two runs do not share a socket or
    // a lock.
    for (int signal : {SIGTERM, SIGINT}) {
        UserFolders folders;
        Tavrel tavrel(folders);
        tavrel.start();
        ASSERT_TRUE(tavrel.waitUntilRunning()) << tavrel.log().toStdString();
        const QString socket = folders.path("runtime") + QStringLiteral("/Tavrel");
        ASSERT_TRUE(QFile::exists(socket));
        // While the program runs, both the socket and its lock file exist; after the quit, both
        // must be gone.
        ASSERT_TRUE(QFile::exists(socket + QStringLiteral(".lock")));

        ASSERT_TRUE(tavrel.signal(signal)) << "the program is not running";
        // Exit code 0 shows that the signal went through an ordinary quit rather than killing the
        // process.
        EXPECT_EQ(tavrel.exitCode(), 0) << signal;
        const QString log = tavrel.log();
        EXPECT_TRUE(log.contains(QStringLiteral("Quit on signal %1").arg(signal))) << signal;
        // The quit of "sdk/quit": device settings saved, then the services stopped.
        EXPECT_TRUE(log.contains(QStringLiteral("Quit"))) << signal;
        EXPECT_TRUE(log.contains(QStringLiteral("Stop Nginx"))) << signal;
        EXPECT_FALSE(QFile::exists(socket)) << signal;
        EXPECT_FALSE(QFile::exists(socket + QStringLiteral(".lock"))) << signal;
    }
}

// Copies a user keeps beside the program's files, some named just as a save's temporary file
// would be: the program did not name them, so a start leaves them be.
TEST(UserFilesBesideOwnFiles, SurviveAStart) {
    UserFolders folders;
    const QString root = folders.path("data") + QStringLiteral("/morvanetavrel");
    // Two of the names are plain backup copies; the rest are shaped like a save's temporary names,
    // each beside a file the program owns.
    const char* const names[] = {"db/record.db.backup",
                                 "config/pelorin.ini.backup",
                                 "config/pelorin.ini.Ab12Cd",
                                 "config/keywords.json.XyZ123",
                                 "config/setting/mouse-1.json.2024a",
                                 "config/hotwords.json.orig01"};
    for (const char* name : names) {
        const QString path = root + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each file holds its own name, so any rewrite or truncation shows up as different
        // contents.
        file.write(name);
    }
    Tavrel tavrel(folders);
    tavrel.start();
    ASSERT_TRUE(tavrel.waitUntilRunning()) << tavrel.log().toStdString();
    for (const char* name : names) {
        QFile file(root + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(file.readAll(), QByteArray(name));
    }
}

TEST(CacheClearing, ClearsTheBrowserCacheKeepingLocalStorageOnce) {
    UserFolders folders;
    const QString root = folders.path("data") + QStringLiteral("/morvanetavrel");
    const QString cef = root + QStringLiteral("/Cache/cef");
    // One cache folder that has to survive the clearing, and one that has to go.
    QDir().mkpath(cef + QStringLiteral("/Local Storage"));
    QDir().mkpath(cef + QStringLiteral("/GPUCache"));
    QFile(cef + QStringLiteral("/Local Storage/leveldb.log")).open(QIODevice::WriteOnly);
    QFile(cef + QStringLiteral("/GPUCache/data_0")).open(QIODevice::WriteOnly);
    QDir().mkpath(root + QStringLiteral("/config"));
    {
        QSettings ini(root + QStringLiteral("/config/pelorin.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("/Setting/bCleanCache"), true);
    }
    Tavrel tavrel(folders);
    tavrel.start();
    ASSERT_TRUE(tavrel.waitUntilRunning()) << tavrel.log().toStdString();
    // One start clears the GPU cache, keeps Local Storage, and resets the flag to false, so the
    // clearing happens only once.
    EXPECT_TRUE(tavrel.log().contains(QStringLiteral("Clear Cache ok!")));
    EXPECT_TRUE(QFile::exists(cef + QStringLiteral("/Local Storage/leveldb.log")));
    EXPECT_FALSE(QFile::exists(cef + QStringLiteral("/GPUCache/data_0")));
    QSettings ini(root + QStringLiteral("/config/pelorin.ini"), QSettings::IniFormat);
    EXPECT_FALSE(ini.value(QStringLiteral("/Setting/bCleanCache")).toBool());
}

} // namespace
