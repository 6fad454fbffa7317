// Programs started from the program run with the umask the user started it with, while what
// the program makes under its data root stays private. The umask is the process's, so these
// cases run in a program of their own.
#include "systems/UserProcess.h"
#include "startup/StartupSequence.h"
#include "support/TestSupport.h"
#include "systems/DesktopLauncher.h"
#include "util/AppHelper.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

// Writes the umask it runs with (as the kernel reports it) and its arguments, one a line.
const char reporter[] = R"sh(#!/bin/sh
out="$PELORIN_CHILD_REPORTS/$(basename "$0")"
{ /bin/sed -n 's/^Umask:[[:space:]]*//p' /proc/self/status; for a in "$@"; do printf '%s\n' "$a"; done; } > "$out.tmp"
/bin/mv "$out.tmp" "$out"
)sh";

class UserUmask : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The user's own, as a desktop session would start the program with it.
        ::umask(0027);
        StartupSequence::prepareProcess();
    }

    void SetUp() override {
        ASSERT_TRUE(bin.isValid() && reports.isValid());
        for (const char* name : {"pelorin-fake-tool", "xdg-open"}) {
            QFile script(bin.filePath(QLatin1String(name)));
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write(reporter);
            script.close();
            ASSERT_TRUE(
                script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
        qputenv("PELORIN_CHILD_REPORTS", QFile::encodeName(reports.path()));
        // Qt would prefer these to xdg-open.
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
    }
    void TearDown() override { qputenv("PATH", path); }

    /// The report of the named fake program: its umask, then its arguments.
    QStringList reportOf(const char* name) {
        return testsupport::takeChildReport(reports.filePath(QLatin1String(name)));
    }

    QTemporaryDir bin;
    QTemporaryDir reports;
    QByteArray path;
};

TEST_F(UserUmask, ProgramsStartedFromTheProgramGetTheUsersUmask) {
    const QString folder = reports.path();
    const struct {
        const char* name;
        std::function<bool()> start;
        const char* program;
        QStringList arguments;
    } cases[] = {
        {"DesktopLauncher::startDetached",
         [] {
             return DesktopLauncher::instance().startDetached(
                 QStringLiteral("pelorin-fake-tool"),
                 {QStringLiteral("two words"), QStringLiteral("$HOME;x"), QString()});
         },
         "pelorin-fake-tool",
         {QStringLiteral("two words"), QStringLiteral("$HOME;x"), QString()}},
        {"DesktopLauncher::openUrl",
         [] {
             return DesktopLauncher::instance().openUrl(
                 QUrl(QStringLiteral("https://127.0.0.1:9/page?a=1&b=2")));
         },
         "xdg-open",
         {QStringLiteral("https://127.0.0.1:9/page?a=1&b=2")}},
        {"QDesktopServices::openUrl, web",
         [] { return QDesktopServices::openUrl(QUrl(QStringLiteral("http://127.0.0.1:9/x"))); },
         "xdg-open",
         {QStringLiteral("http://127.0.0.1:9/x")}},
        {"QDesktopServices::openUrl, folder",
         [folder] { return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); },
         "xdg-open",
         {QString::fromLatin1(QUrl::fromLocalFile(folder).toEncoded())}},
        {"UserProcess, waited for",
         [] {
             UserProcess process;
             process.start(QStringLiteral("pelorin-fake-tool"), {QStringLiteral("-x")});
             return process.waitForFinished(20000) && process.exitCode() == 0;
         },
         "pelorin-fake-tool",
         {QStringLiteral("-x")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.start());
        EXPECT_EQ(reportOf(c.program), QStringList{QStringLiteral("0027")} + c.arguments);
    }

    // What the program itself makes under its data root stays the user's alone.
    const QString root = AppHelper::instance()->GetAppDataPath();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/config/fresh")));
    QSaveFile saved(root + QStringLiteral("/config/fresh/new.json"));
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    saved.write("{}");
    ASSERT_TRUE(saved.commit());
    EXPECT_EQ(testsupport::modeOf(root + QStringLiteral("/config/fresh")), mode_t(0700));
    EXPECT_EQ(testsupport::modeOf(root + QStringLiteral("/config/fresh/new.json")), mode_t(0600));
}

TEST_F(UserUmask, AProgramThatCannotStartIsReportedNotStarted) {
    EXPECT_FALSE(UserProcess::startDetached(QStringLiteral("pelorin-not-installed"), {}));
    EXPECT_FALSE(UserProcess::startDetached(bin.filePath("pelorin-fake-tool"), {},
                                            bin.filePath("no-such-folder")));
    EXPECT_FALSE(
        DesktopLauncher::instance().startDetached(QStringLiteral("pelorin-not-installed"), {}));
    qint64 pid = 0;
    EXPECT_TRUE(
        UserProcess::startDetached(QStringLiteral("pelorin-fake-tool"), {}, bin.path(), &pid));
    EXPECT_GT(pid, 0);
    EXPECT_EQ(reportOf("pelorin-fake-tool"), QStringList{QStringLiteral("0027")});
}

} // namespace
