#include "TavrelProcess.h"

#include <QProcess>

#include <csignal>

namespace {

using startuptest::Tavrel;
using startuptest::UserFolders;

} // namespace

// The URL scheme entry the program writes at start is one Debian's own xdg-open can run: a
// "tavrel://" address, opened as a desktop would, reaches the running instance.
TEST(UrlScheme, XdgOpenOfAnAddressReachesTheRunningInstance) {
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "xdg-open opens scheme addresses only with a display";
    UserFolders folders;
    Tavrel tavrel(folders);
    tavrel.start();
    ASSERT_TRUE(tavrel.waitUntilRunning()) << tavrel.log().toStdString();
    ASSERT_TRUE(tavrel.waitForLog(QStringLiteral("Schema URL registered:")))
        << tavrel.log().toStdString();

    QProcessEnvironment env = folders.environment();
    // A plain desktop-less session: xdg-open takes its generic road through the entry's Exec.
    env.insert(QStringLiteral("DISPLAY"), display);
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "BROWSER"})
        env.remove(QLatin1String(name));
    QProcess open;
    open.setProcessEnvironment(env);
    open.start(QStringLiteral("xdg-open"), {QStringLiteral("tavrel://open")});
    ASSERT_TRUE(open.waitForStarted(5000));
    // The second start xdg-open runs hands "activate" to the first and ends.
    EXPECT_TRUE(tavrel.waitForLog(QStringLiteral("Invoke Window: activate"), 20000))
        << open.readAllStandardError().toStdString();
    open.waitForFinished(20000);

    ASSERT_TRUE(tavrel.signal(SIGTERM)) << "the program is not running";
    EXPECT_EQ(tavrel.exitCode(), 0);
}
