/*
 * Tests AppHelper's file, process, server URL, screen and raw dump helpers against the real file
 * system and environment. RemoveDirExceptTest builds a cache tree under the app data folder, with
 * links into a temporary folder outside it, to check that clearing keeps named entries and leaves
 * link targets alone. CallProgramTest places files in the program folder and deletes them in
 * TearDown. The server URL tests save the app config and restore it at the end, and RawDumpTest
 * closes every dump and rebuilds the dump folder before each case.
 */
#include "support/LogCapture.h"

#include "config/BuildDefaults.h"
#include "config/Configurations.h"
#include "util/AppHelper.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using testsupport::LogCapture;

namespace {

// ASSERT_TRUE here only returns from touch, so a file that cannot be opened fails the test but
// does not stop the caller's remaining steps.
void touch(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

/// A browser-cache-like tree with "Local Storage" at two depths, a read-only file and links
/// that point outside it.
class RemoveDirExceptTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::install();
        root = AppHelper::instance()->GetAppDataPath() + QStringLiteral("/Cache/cef");
        QDir(root).removeRecursively();
        touch(root + "/a.txt");
        // The read-only file must still be removed by the clearing calls.
        QFile::setPermissions(root + "/a.txt", QFileDevice::ReadOwner);
        touch(root + "/.hidden");
        touch(root + "/sub/b.txt");
        touch(root + "/sub/Local Storage/keep.txt");
        touch(root + "/Local Storage/leveldb");
        touch(root + "/gone/deeper/c.txt");
        touch(outside.filePath("target.txt"), "outside");
        // The outside target gets its own permission set, so expectOutsideUntouched can tell
        // whether a removal changed it through the link.
        QFile::setPermissions(outside.filePath("target.txt"), QFileDevice::ReadOwner |
                                                                  QFileDevice::WriteOwner |
                                                                  QFileDevice::ReadGroup);
        touch(outside.filePath("dir/inner.txt"));
        QFile::link(outside.filePath("target.txt"), root + "/file-link");
        QFile::link(outside.filePath("dir"), root + "/dir-link");
    }

    void expectOutsideUntouched() {
        QFile target(outside.filePath("target.txt"));
        ASSERT_TRUE(target.open(QIODevice::ReadOnly));
        EXPECT_EQ(target.readAll(), QByteArray("outside"));
        EXPECT_EQ(target.permissions() & 0x7077,
                  (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup) &
                      0x7077);
        EXPECT_TRUE(QFile::exists(outside.filePath("dir/inner.txt")));
    }

    QString root;
    QTemporaryDir outside;
};

// Local Storage is kept both at the root and inside sub, while everything else goes, hidden files
// and links included. Each link is removed itself, and its target stays.
TEST_F(RemoveDirExceptTest, KeepListSavesItsEntriesAtEveryDepth) {
    EXPECT_TRUE(AppHelper::instance()->clearDataDir(QStringLiteral("/Cache/cef"),
                                                    QStringLiteral("Local Storage")));
    EXPECT_TRUE(QFileInfo(root).isDir());
    EXPECT_TRUE(QFile::exists(root + "/Local Storage/leveldb"));
    EXPECT_TRUE(QFile::exists(root + "/sub/Local Storage/keep.txt"));
    for (const char* gone :
         {"/a.txt", "/.hidden", "/sub/b.txt", "/gone", "/file-link", "/dir-link"})
        EXPECT_FALSE(QFileInfo(root + gone).exists() || QFileInfo(root + gone).isSymLink()) << gone;
    expectOutsideUntouched();
}

// With no keep list the root itself is removed, and clearing a folder that is already gone still
// reports success.
TEST_F(RemoveDirExceptTest, EmptyKeepListRemovesTheFolderItself) {
    EXPECT_TRUE(AppHelper::removeDirExcept(root, QString()));
    EXPECT_FALSE(QFileInfo::exists(root));
    expectOutsideUntouched();
    EXPECT_TRUE(AppHelper::instance()->clearDataDir(QStringLiteral("/Cache/cef"), QString()));
}

TEST_F(RemoveDirExceptTest, KeptHiddenEntryKeepsTheFolderAndCountsAsFailure) {
    // Only a hidden entry is left: the folder cannot go, and the caller hears of it.
    EXPECT_FALSE(AppHelper::removeDirExcept(root, QStringLiteral(".hidden")));
    EXPECT_TRUE(QFile::exists(root + "/.hidden"));
}

/// Programs of the program folder, started or found running.
class CallProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::install();
        LogCapture::clear();
    }
    void TearDown() override {
        for (const QString& file : created)
            QFile::remove(file);
    }
    QString makeInAppDir(const QString& name, const QByteArray& content, bool executable) {
        // The file goes next to the test binary, the folder that callProgram resolves its path
        // against; created remembers it for TearDown.
        const QString path = AppHelper::applicationDirPath() + QLatin1Char('/') + name;
        touch(path, content);
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (executable)
            permissions |= QFileDevice::ExeOwner;
        QFile::setPermissions(path, permissions);
        created << path;
        return path;
    }
    QStringList created;
};

// Given the test's own executable, callProgram finds it already running, logs that and returns
// true without starting another copy.
TEST_F(CallProgramTest, RunningProgramIsNotStartedAgain) {
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_TRUE(AppHelper::callProgram(QLatin1Char('/') + self));
    EXPECT_TRUE(LogCapture::contains(QStringLiteral(" is running")));
}

TEST_F(CallProgramTest, NewProgramStartsDetached) {
    // The marker goes into the sandbox folder if that variable is set, otherwise into the temp
    // folder. It is named by pid so that parallel runs don't clash.
    const QString marker = QDir(qEnvironmentVariable("PELORIN_TEST_SANDBOX", QDir::tempPath()))
                               .filePath(QStringLiteral("started-%1").arg(getpid()));
    const QString name = QStringLiteral("pelorin-call-%1.sh").arg(getpid());
    makeInAppDir(name, "#!/bin/sh\necho started > \"" + QFile::encodeName(marker) + "\"\n", true);
    EXPECT_TRUE(AppHelper::callProgram(QLatin1Char('/') + name));
    // The script runs detached, so the test polls for the marker instead of waiting on a process.
    EXPECT_TRUE(testsupport::waitUntil([&] { return QFile::exists(marker); }));
    QFile::remove(marker);
}

// A non-executable file and a missing program both fail to start. Paths that climb out of the
// program folder with .., or that name the folder itself, are refused.
TEST_F(CallProgramTest, FailedStartsAndEscapesAreReported) {
    const QString plain = QStringLiteral("pelorin-plain-%1.txt").arg(getpid());
    makeInAppDir(plain, "not a program", false);
    const struct {
        QString path;
        const char* log;
    } cases[] = {
        {QLatin1Char('/') + plain, "failed to start the program"},
        {QStringLiteral("/pelorin-missing-program"), "failed to start the program"},
        {QStringLiteral("/../x"), "refused"},
        {QStringLiteral("/sub/../../x"), "refused"},
        {QStringLiteral("/"), "refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.path));
        LogCapture::clear();
        EXPECT_FALSE(AppHelper::callProgram(c.path));
        EXPECT_TRUE(LogCapture::contains(QLatin1String(c.log)));
    }
}

TEST(AppHelperFilesTest, ResourcePathAndEnsureDir) {
    LogCapture::install();
    LogCapture::clear();
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // resourcePath resolves a slash-prefixed name against the program folder and returns the full
    // path only if that file exists. A missing file gives an empty string and a log line.
    EXPECT_EQ(AppHelper::resourcePath(QLatin1Char('/') + self),
              QCoreApplication::applicationFilePath());
    EXPECT_EQ(AppHelper::resourcePath(QStringLiteral("/no-such-resource.png")), QString());
    EXPECT_TRUE(LogCapture::contains(QStringLiteral("资源不存在!:")));

    QTemporaryDir dir;
    AppHelper::ensureDir(dir.filePath(QStringLiteral("a/b")));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("a/b"))).isDir());
    const QString relative = QStringLiteral("pelorin-ensure-%1").arg(getpid());
    // A relative path is created under appDirPath, and the test removes it afterwards.
    AppHelper::ensureDir(relative + QStringLiteral("/sub"));
    EXPECT_TRUE(QFileInfo(AppHelper::appDirPath() + QLatin1Char('/') + relative + "/sub").isDir());
    QDir(AppHelper::appDirPath() + QLatin1Char('/') + relative).removeRecursively();
}

TEST(AppHelperFilesTest, SmallFileOperations) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.txt"));
    const QString target = dir.filePath(QStringLiteral("target.txt"));
    AppHelper::writeFile(source, "one\ntwo\n");
    QFile written(source);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("one\ntwo\n"));

    // copyFileIfAbsent fails when the source is missing or the target already exists, and
    // removeFile fails once the file is gone.
    EXPECT_FALSE(AppHelper::copyFileIfAbsent(dir.filePath(QStringLiteral("none")), target));
    EXPECT_TRUE(AppHelper::copyFileIfAbsent(source, target));
    EXPECT_FALSE(AppHelper::copyFileIfAbsent(source, target));
    EXPECT_TRUE(AppHelper::removeFile(target));
    EXPECT_FALSE(AppHelper::removeFile(target));
}

TEST(AppHelperSystemTest, ProcessLookupAndPath) {
    // A child under a name no other process on the machine has, found ignoring case.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = QStringLiteral("pelorin-lookup-%1").arg(getpid());
    const QString program = dir.filePath(name);
    // A copy of sleep under a per-pid name is the only process with that name, so the lookup on
    // the upper-cased name must find exactly this child.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcess child;
    child.start(program, {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted(5000));
    EXPECT_EQ(AppHelper::findProcessId(name.toUpper().toUtf8().constData()),
              static_cast<unsigned long>(child.processId()));
    child.kill();
    child.waitForFinished(5000);
    // Unknown names and the empty name both give 0.
    EXPECT_EQ(AppHelper::findProcessId("pelorin-no-such-process.exe"), 0UL);
    EXPECT_EQ(AppHelper::findProcessId(""), 0UL);

    // openProcess returns a descriptor that the caller must close, and -1 for pid 0.
    const int fd = AppHelper::openProcess(static_cast<unsigned long>(getpid()));
    EXPECT_GE(fd, 0);
    if (fd >= 0)
        ::close(fd);
    EXPECT_EQ(AppHelper::openProcess(0), -1);

    const QByteArray oldPath = qgetenv("PATH");
    // The test expects /x/mysql/bin rather than the earlier /opt/MySQL/bin, so mysql is matched in
    // lower case only. When no PATH entry matches, SQL_PATH is used.
    qputenv("PATH", "/usr/bin:/opt/MySQL/bin:/x/mysql/bin:/bin");
    qputenv("SQL_PATH", "/sql");
    EXPECT_EQ(AppHelper::findMySqlPath(), QStringLiteral("/x/mysql/bin"));
    qputenv("PATH", "/usr/bin:/bin");
    EXPECT_EQ(AppHelper::findMySqlPath(), QStringLiteral("/sql"));
    // Restores PATH and clears SQL_PATH so later tests see the original environment.
    qputenv("PATH", oldPath);
    qunsetenv("SQL_PATH");
    EXPECT_FALSE(AppHelper::isWindows11());
}

// http is kept in any letter case, any other scheme becomes https, and an empty host falls back to
// the build's default server. The sizeof check is greater than 1 only for a non-empty string
// literal, since an empty literal's size is 1.
TEST(AppHelperBackendTest, ApiBaseUrlFollowsHostAndScheme) {
    AppConfig& config = Configurations::get()->appConfig;
    const AppConfig saved = config;
    const struct {
        QString host;
        QString scheme;
        QString url;
    } cases[] = {
        {"10.0.0.5:8080", "https", "https://10.0.0.5:8080/api/"},
        // No host at all: no base URL to send requests to.
        {"", "https", sizeof(PELORIN_APP_SERVER) > 1 ? "https://" PELORIN_APP_SERVER "/api/" : ""},
        {"api.test", "http", "http://api.test/api/"},
        {"api.test", "HTTP", "http://api.test/api/"},
        {"api.test", "ftp", "https://api.test/api/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.host + QLatin1Char(' ') + c.scheme));
        config.appServer = c.host;
        config.serverScheme = c.scheme;
        EXPECT_EQ(AppHelper::apiBaseUrl(), c.url);
    }
    config = saved;
}

// A scheme written into the host is dropped with a warning when it matches the chosen scheme. A
// mismatch, an unknown scheme or a host that is only a scheme gives no URL at all.
TEST(AppHelperBackendTest, AServerSettingWithASchemeLosesItOrIsRefused) {
    LogCapture::install();
    AppConfig& config = Configurations::get()->appConfig;
    const AppConfig saved = config;
    const struct {
        QString host;
        QString scheme;
        QString url;
        bool warned;
    } cases[] = {
        {"127.0.0.1:8088", "https", "https://127.0.0.1:8088/api/", false},
        {"https://127.0.0.1:8088", "https", "https://127.0.0.1:8088/api/", true},
        {"HTTPS://api.test/", "https", "https://api.test/api/", true},
        {"http://127.0.0.1:8088", "http", "http://127.0.0.1:8088/api/", true},
        // Never a plain connection where TLS was chosen, nor the other way round.
        {"http://127.0.0.1:8089", "https", "", true},
        {"https://api.other", "http", "", true},
        {"ftp://api.other", "https", "", true},
        {"https://", "https", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.host + QLatin1Char(' ') + c.scheme));
        config.appServer = c.host;
        config.serverScheme = c.scheme;
        LogCapture::clear();
        // Reading twice checks that the warning is logged once per value, not once per read.
        EXPECT_EQ(AppHelper::apiBaseUrl(), c.url);
        EXPECT_EQ(AppHelper::apiBaseUrl(), c.url);
        // One line a run for a value, however often it is read.
        EXPECT_EQ(LogCapture::count(QStringLiteral("/Setting/AppServer")), c.warned ? 1 : 0);
    }
    config.serverScheme = QStringLiteral("https");
    // The transfer server follows the same rule: http under https is refused, while https is kept
    // and gets a trailing slash.
    config.setValue(QStringLiteral("/Setting/TransferServer"),
                    QStringLiteral("http://relay.local:81"));
    EXPECT_EQ(AppHelper::transferBaseUrl(), QString());
    config.setValue(QStringLiteral("/Setting/TransferServer"),
                    QStringLiteral("https://relay.local:81"));
    EXPECT_EQ(AppHelper::transferBaseUrl(), QStringLiteral("https://relay.local:81/"));
    config.setValue(QStringLiteral("/Setting/TransferServer"), QString());
    config = saved;
}

// (0,0) and a point with negative x both resolve to the primary screen. A point inside the desktop
// resolves to the screen covering it, and no point at all still gives some screen.
TEST(AppHelperScreenTest, PointsOutsideTheDesktopGiveThePrimaryScreen) {
    const QPoint origin(0, 0);
    const QPoint negative(-5, 10);
    const QPoint inside(10, 10);
    EXPECT_EQ(AppHelper::getCurrentScreen(&origin), QGuiApplication::primaryScreen());
    EXPECT_EQ(AppHelper::getCurrentScreen(&negative), QGuiApplication::primaryScreen());
    EXPECT_EQ(AppHelper::getCurrentScreen(&inside), QGuiApplication::screenAt(inside));
    EXPECT_NE(AppHelper::getCurrentScreen(), nullptr);
}

/// Raw dumps follow the record's switch; each case starts with no dump open.
class RawDumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Any dump left open by an earlier case is closed before its folder is deleted and
        // recreated.
        helper->closeRawDumpFiles();
        QDir(folder()).removeRecursively();
        helper->mkpathInDataDir(QStringLiteral("/record/rawdata"));
    }
    // Turns the switch off so it doesn't carry into other tests, then closes any dump still open.
    void TearDown() override {
        Configurations::get()->appConfig.enableRawFileSave = false;
        helper->closeRawDumpFiles();
    }
    static void setSwitch(bool on) { Configurations::get()->appConfig.enableRawFileSave = on; }
    static QString folder() { return AppHelper::instance()->GetAppDataPath() + "/record/rawdata"; }
    AppHelper* helper = AppHelper::instance();
};

// Index 0 writes name.sbc, index 1 with no name writes a .pcm file named in the digit pattern
// checked below, and index 5 writes a file with no extension. writeRawDump returns the number of
// bytes written, or -1 for an index with no open dump.
TEST_F(RawDumpTest, SwitchedOnDumpsAreOpenedWrittenAndClosed) {
    setSwitch(true);
    helper->openRawDumpFile(0, QStringLiteral("dev"));
    helper->openRawDumpFile(1, QString());
    helper->openRawDumpFile(5, QStringLiteral("other"));
    EXPECT_TRUE(helper->hasRawDumpFile(0));
    EXPECT_EQ(helper->writeRawDump(0, "sbc!"), 4);
    EXPECT_EQ(helper->writeRawDump(1, "pcm"), 3);
    EXPECT_EQ(helper->writeRawDump(2, "none"), -1);
    helper->closeRawDumpFile(0);
    EXPECT_FALSE(helper->hasRawDumpFile(0));
    EXPECT_EQ(helper->rawDumpFile(0), nullptr);

    QFile sbc(folder() + "/dev.sbc");
    ASSERT_TRUE(sbc.open(QIODevice::ReadOnly));
    EXPECT_EQ(sbc.readAll(), QByteArray("sbc!"));
    EXPECT_TRUE(QFile::exists(folder() + "/other"));
    const QStringList pcm = QDir(folder()).entryList({"*.pcm"});
    ASSERT_EQ(pcm.size(), 1);
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d-\\d{6}\\.pcm$").match(pcm[0]).hasMatch());

    // closeRawDumpFiles closes every open dump at once, including the unnamed .pcm and the one
    // without an extension.
    helper->closeRawDumpFiles();
    EXPECT_FALSE(helper->hasRawDumpFile(1));
    EXPECT_FALSE(helper->hasRawDumpFile(5));
}

TEST_F(RawDumpTest, SwitchedOffNothingIsOpenedOrWritten) {
    // With the switch off, opening neither registers a dump nor creates its file.
    helper->openRawDumpFile(1, QStringLiteral("off"));
    EXPECT_FALSE(helper->hasRawDumpFile(1));
    EXPECT_FALSE(QFile::exists(folder() + "/off.pcm"));

    // A dump still open when the switch goes off takes no more bytes and is not closed singly.
    setSwitch(true);
    helper->openRawDumpFile(1, QStringLiteral("late"));
    setSwitch(false);
    // This is the same -1 an index with no open dump gives.
    EXPECT_EQ(helper->writeRawDump(1, "bytes"), -1);
    helper->closeRawDumpFile(1);
    EXPECT_TRUE(helper->hasRawDumpFile(1));
    helper->closeRawDumpFiles();
    EXPECT_FALSE(helper->hasRawDumpFile(1));
}

// Index 1 appends .pcm to the name, so a folder called blocked.pcm stops the file from being
// created. The failure is logged and no dump is registered.
TEST_F(RawDumpTest, UncreatableDumpIsReported) {
    LogCapture::install();
    LogCapture::clear();
    setSwitch(true);
    QDir(folder()).removeRecursively();
    QDir().mkpath(folder() + "/blocked.pcm"); // a folder where the file should go
    helper->openRawDumpFile(1, QStringLiteral("blocked"));
    EXPECT_FALSE(helper->hasRawDumpFile(1));
    EXPECT_TRUE(
        LogCapture::contains(QStringLiteral("Fail to create or open raw file for testing")));
}

} // namespace
