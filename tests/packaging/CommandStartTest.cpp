// The installed copy started through its command, as a new user on a desktop would: the
// instance lock and window class carry the program's name, and the fresh data folder is the
// user's alone.
#include "PackagingSupport.h"
#include "support/TestSupport.h"
#include "support/WindowManager.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using testsupport::modeOf;

TEST(CommandStart, TheCommandStartsTheInstalledProgramUnderItsOwnNameWithPrivateData) {
    QTemporaryDir destdir;
    QTemporaryDir user;
    ASSERT_TRUE(destdir.isValid() && user.isValid());
    const QString root = destdir.path();
    const packagingtest::Run install =
        packagingtest::run(QStringLiteral(PELORIN_CMAKE_COMMAND),
                           {"--install", packagingtest::binaryDir(), "--prefix", "/usr/local"},
                           {QStringLiteral("DESTDIR=") + root, QStringLiteral("UDEV_RULES_DIR=")});
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();

    testsupport::WindowManager manager;
    ASSERT_TRUE(manager.running()) << "openbox did not start on the test display";
    for (const char* name : {"home", "data", "config", "cache", "runtime"})
        QDir(user.path()).mkpath(QLatin1String(name));
    ::chmod(QFile::encodeName(user.filePath("runtime")).constData(), 0700);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", user.filePath("home"));
    env.insert("XDG_DATA_HOME", user.filePath("data"));
    env.insert("XDG_CONFIG_HOME", user.filePath("config"));
    env.insert("XDG_CACHE_HOME", user.filePath("cache"));
    env.insert("XDG_RUNTIME_DIR", user.filePath("runtime"));
    // The user's usual umask: the program's files must be private all the same.
    QProcess tavrel;
    tavrel.setProcessEnvironment(env);
    tavrel.setProcessChannelMode(QProcess::MergedChannels);
    const mode_t previous = ::umask(0022);
    tavrel.start(root + "/usr/local/bin/tavrel", QStringList());
    ::umask(previous);
    ASSERT_TRUE(tavrel.waitForStarted(5000));

    const QString dataRoot = user.filePath("data") + "/morvanetavrel";
    const auto logged = [&](const char* text) {
        QFile log(dataRoot + "/logs/log.txt");
        return log.open(QIODevice::ReadOnly) && log.readAll().contains(text);
    };
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return logged("开始初始化hid设备列表监控..."); }, 60000))
        << tavrel.readAll().toStdString();
    EXPECT_TRUE(QFileInfo::exists(user.filePath("runtime") + "/Tavrel.lock"));
    EXPECT_FALSE(QFileInfo::exists(user.filePath("runtime") + "/tavrel.lock"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return manager.hasClientOfClass("Tavrel"); }, 20000))
        << "no window of the class the menu entry names";

    // The first run is recorded at once, not at the quit.
    QSettings ini(dataRoot + "/config/pelorin.ini", QSettings::IniFormat);
    EXPECT_TRUE(ini.value("Setting/FirstRunDone").toBool());
    const struct {
        const char* path;
        mode_t mode;
    } cases[] = {{"", 0700},
                 {"/config", 0700},
                 {"/logs", 0700},
                 {"/record", 0700},
                 {"/config/pelorin.ini", 0600},
                 {"/logs/log.txt", 0600}};
    for (const auto& c : cases)
        EXPECT_EQ(modeOf(dataRoot + c.path), c.mode) << c.path;

    // Started under another name (a link), it is still the same program: it finds the running
    // instance instead of taking a lock of its own.
    const QString link = user.filePath("home") + "/tavrel";
    ASSERT_TRUE(QFile::link(root + "/usr/local/lib/pelorin/Tavrel", link));
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(link, {"-h"});
    ASSERT_TRUE(second.waitForStarted(5000));
    EXPECT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_FALSE(QFileInfo::exists(user.filePath("runtime") + "/tavrel.lock"));
    if (second.state() != QProcess::NotRunning)
        second.kill();

    tavrel.terminate();
    EXPECT_TRUE(tavrel.waitForFinished(20000));
}

} // namespace
