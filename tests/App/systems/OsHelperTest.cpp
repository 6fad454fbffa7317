#include "systems/OsHelper.h"
#include "support/DataFiles.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "support/ToastRecorder.h"
#include "systems/DesktopEntry.h"
#include "systems/MouseEventHelper.h"
#include "systems/OsHelperWin.h"
#include "systems/ShortcutManager.h"
#include "systems/WinHook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::writeFile;

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Private XDG folders per test, and a path that no folder can be made under.
class OsHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        qputenv("XDG_CONFIG_HOME", path("config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", path("data").toLocal8Bit());
        writeFile(path("plainfile"), "not a folder");
        log().clear();
        testsupport::ToastRecorder::instance().clear();
    }

    QString path(const QString& relative) const { return m_root.filePath(relative); }
    /// A folder below a plain file: nothing can be written there.
    QString unwritable() const { return path("plainfile/sub"); }
    static testsupport::LogCapture& log() { return testsupport::LogCapture::instance(); }
    static OsHelperWin* os() { return OsHelper::instance(); }
    static QString program() {
        return QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    }

    QTemporaryDir m_root;
};

TEST_F(OsHelperTest, AutoStartEntryFollowsEnableAndDisableEvenWhenRepeated) {
    const QString entry = path("config/autostart/Pelorin.desktop");
    EXPECT_FALSE(os()->isAutoStart());
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(os()->setAutoStart(true, true)) << "round " << round;
        EXPECT_TRUE(os()->isAutoStart());
        bool ok = false;
        const DesktopEntry desktop = DesktopEntry::read(entry, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(desktop.value("Exec"), DesktopEntry::quoteExecArgument(program()) + " -h");
        EXPECT_EQ(DesktopEntry::splitExec(desktop.value("Exec")), QStringList({program(), "-h"}));
    }
    EXPECT_GT(testsupport::ToastRecorder::instance().containing(QStringLiteral("自启动设置成功")),
              0);
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(os()->setAutoStart(false, true)) << "round " << round;
        EXPECT_FALSE(os()->isAutoStart());
        EXPECT_FALSE(QFile::exists(entry));
    }
    EXPECT_GT(testsupport::ToastRecorder::instance().containing(QStringLiteral("自启动取消成功")),
              0);
}

TEST_F(OsHelperTest, AutoStartInUnwritableFolderFailsWithToastAndOutcomeLine) {
    qputenv("XDG_CONFIG_HOME", unwritable().toLocal8Bit());
    EXPECT_FALSE(os()->setAutoStart(true, true));
    EXPECT_FALSE(os()->isAutoStart());
    EXPECT_GT(testsupport::ToastRecorder::instance().containing(QStringLiteral("自启动设置失败")),
              0);
    EXPECT_FALSE(log().matching("StartupLink doesn't exist!").isEmpty());
    EXPECT_FALSE(log().matching("Create Short cut Failed").isEmpty());
}

TEST_F(OsHelperTest, StartupShortcutCreateOverwriteAndRemove) {
    EXPECT_TRUE(ShortcutManager::createStartupShortcut("/opt/first", QString()));
    EXPECT_TRUE(ShortcutManager::createStartupShortcut("/opt/a b/second", "-h"));
    EXPECT_TRUE(ShortcutManager::startupShortcutExists());
    EXPECT_EQ(log().matching("Create Short cut Succeeded").size(), 2);
    const DesktopEntry entry = DesktopEntry::read(ShortcutManager::startupShortcutPath());
    EXPECT_EQ(DesktopEntry::splitExec(entry.value("Exec")), QStringList({"/opt/a b/second", "-h"}));

    EXPECT_TRUE(ShortcutManager::removeStartupShortcut());
    EXPECT_FALSE(ShortcutManager::startupShortcutExists());
    EXPECT_FALSE(ShortcutManager::removeStartupShortcut()) << "nothing left to remove";
}

TEST_F(OsHelperTest, StartupShortcutWithEmptyTargetWritesNothing) {
    EXPECT_FALSE(ShortcutManager::createStartupShortcut(QString(), "-h"));
    EXPECT_FALSE(ShortcutManager::startupShortcutExists());
    EXPECT_FALSE(log().matching("\"Create Short cut Failed\"").isEmpty());
    EXPECT_TRUE(log().matching("Succeeded").isEmpty());
}

TEST_F(OsHelperTest, ExecQuotingSurvivesTheCharactersTheFormatReserves) {
    const QStringList paths = {"/plain/path", "/with space/p", "/q\"uote/$HOME/`x`/back\\slash",
                               "/per%cent/%u", ""};
    for (const QString& p : paths) {
        DesktopEntry entry;
        entry.setValue("Exec", DesktopEntry::quoteExecArgument(p) + " %u");
        ASSERT_TRUE(entry.write(path("exec.desktop")));
        const DesktopEntry back = DesktopEntry::read(path("exec.desktop"));
        EXPECT_EQ(DesktopEntry::splitExec(back.value("Exec")), QStringList({p, "%u"}))
            << p.toStdString();
    }
    // Quotes only where needed: xdg-utils' generic xdg-open runs the first word as it stands.
    EXPECT_EQ(DesktopEntry::quoteExecArgument("/opt/pelorin/bin/Tavrel"),
              "/opt/pelorin/bin/Tavrel");
    EXPECT_EQ(DesktopEntry::quoteExecArgument("/opt/a b/Tavrel"), "\"/opt/a b/Tavrel\"");
    EXPECT_EQ(DesktopEntry::quoteExecArgument("/opt/100%/Tavrel"), "/opt/100%%/Tavrel");
}

TEST_F(OsHelperTest, UrlSchemeBecomesTheDefaultHandler) {
    ASSERT_TRUE(os()->registerUrlScheme("PelorinTest"));
    const QString entryPath = path("data/applications/PelorinTest-url-handler.desktop");
    bool ok = false;
    const DesktopEntry entry = DesktopEntry::read(entryPath, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(entry.value("MimeType"), "x-scheme-handler/pelorintest;");
    EXPECT_EQ(DesktopEntry::splitExec(entry.value("Exec")), QStringList({program(), "%u"}));
    EXPECT_FALSE(log().matching("Schema URL registered:").isEmpty());

    QProcess query;
    query.start("xdg-mime", {"query", "default", "x-scheme-handler/pelorintest"});
    ASSERT_TRUE(query.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(query.readAllStandardOutput()).trimmed(),
              "PelorinTest-url-handler.desktop");
}

TEST_F(OsHelperTest, UrlSchemeAlreadyPointingHereIsLeftAlone) {
    const QString entryPath = path("data/applications/pelorin-url-handler.desktop");
    // The program path in another letter case still counts as this program.
    const QByteArray existing =
        "[Desktop Entry]\n# hand-made\nExec=" + program().toUpper().toUtf8() + " %u\n";
    writeFile(entryPath, existing);
    EXPECT_TRUE(os()->registerUrlScheme("pelorin"));
    EXPECT_EQ(readFile(entryPath), existing);

    // An entry of an older version quoted the plain path, which xdg-open cannot run: rewritten.
    writeFile(entryPath, "[Desktop Entry]\nExec=\"" + program().toUtf8() + "\" %u\n");
    EXPECT_TRUE(os()->registerUrlScheme("pelorin"));
    EXPECT_TRUE(readFile(entryPath).contains("\nExec=" + program().toUtf8() + " %u\n"));
    log().clear();

    ASSERT_TRUE(QFile::remove(entryPath));
    ASSERT_TRUE(os()->registerUrlScheme("pelorin"));
    const QByteArray written = readFile(entryPath);
    ASSERT_FALSE(written.isEmpty());
    EXPECT_TRUE(os()->registerUrlScheme("pelorin"));
    EXPECT_EQ(readFile(entryPath), written);
    EXPECT_EQ(log().matching("Schema URL registered:").size(), 1);
}

TEST_F(OsHelperTest, UrlSchemeFailsWhenTheEntryCannotBeWrittenOrTheSchemeIsNotOne) {
    qputenv("XDG_DATA_HOME", unwritable().toLocal8Bit());
    EXPECT_FALSE(os()->registerUrlScheme("pelorin"));
    qputenv("XDG_DATA_HOME", path("data").toLocal8Bit());
    for (const QString scheme : {"../escape", "a/b", "", "9lives"}) {
        EXPECT_FALSE(os()->registerUrlScheme(scheme)) << scheme.toStdString();
    }
    EXPECT_FALSE(QDir(path("data")).exists("applications"));
    EXPECT_FALSE(QFile::exists(path("escape-url-handler.desktop")));
}

TEST_F(OsHelperTest, UrlSchemeWithoutXdgMimeFailsAndIsTriedAgainLater) {
    const QByteArray path = qgetenv("PATH");
    QDir().mkpath(this->path("empty-bin"));
    qputenv("PATH", this->path("empty-bin").toLocal8Bit());
    EXPECT_FALSE(os()->registerUrlScheme("pelorin"));
    qputenv("PATH", path);
    EXPECT_FALSE(QFile::exists(OsHelperWin::urlSchemeEntryPath("pelorin")))
        << "a half-done registration must not look done";
    EXPECT_TRUE(os()->registerUrlScheme("pelorin"));
    EXPECT_EQ(log().matching("Schema URL registered:").size(), 1);
}

TEST_F(OsHelperTest, EnvironmentSetReadAndRemove) {
    EXPECT_TRUE(os()->SetEnvVariable("PELORIN_TEST_VAR", "value one"));
    EXPECT_EQ(os()->getEnvVariable("PELORIN_TEST_VAR"), "value one");
    EXPECT_EQ(qEnvironmentVariable("PELORIN_TEST_VAR"), "value one") << "children inherit it";
    EXPECT_FALSE(log().matching("SetEnvVariable (Current Process) - ").isEmpty());

    EXPECT_TRUE(os()->SetEnvVariable("PELORIN_TEST_VAR", QString()));
    EXPECT_FALSE(qEnvironmentVariableIsSet("PELORIN_TEST_VAR"));
    EXPECT_EQ(os()->getEnvVariable("PELORIN_TEST_VAR"), QString());

    EXPECT_FALSE(os()->SetEnvVariable(QString(), "x"));
    EXPECT_FALSE(os()->SetEnvVariable("BAD=NAME", "x"));
    EXPECT_FALSE(log().matching("failed with error: ").isEmpty());
}

TEST_F(OsHelperTest, CredentialsAndSecretsNeverReachTheLog) {
    struct Case {
        const char* name;
        const char* value;
        const char* logged;
    };
    const Case cases[] = {
        {"GRPC_PROXY", "http://alice:s3cret@proxy.local:8080", "http://proxy.local:8080"},
        {"GRPC_PROXY", "https://alice@proxy.local", "https://proxy.local"},
        {"GRPC_PROXY", "alice:s3cret@proxy.local:3128", "proxy.local:3128"},
        {"GRPC_PROXY", "http://proxy.local:8080", "http://proxy.local:8080"},
        {"PELORIN_API_TOKEN", "alice-s3cret", "***"},
        {"Smtp_Password", "s3cret alice", "***"},
    };
    for (const Case& c : cases) {
        log().clear();
        ASSERT_TRUE(os()->SetEnvVariable(c.name, c.value));
        EXPECT_EQ(os()->getEnvVariable(c.name), c.value) << "the value itself is kept";
        const QString line = QString("\"") + c.name + "\" : \"" + c.logged + "\"";
        EXPECT_FALSE(log().matching(line).isEmpty()) << log().lines().join("\n").toStdString();
        EXPECT_TRUE(log().matching("s3cret").isEmpty()) << c.value;
        EXPECT_TRUE(log().matching("alice").isEmpty()) << c.value;
        qunsetenv(c.name);
    }
}

TEST_F(OsHelperTest, ProcessIsFoundByItsExactNameOnly) {
    const QString exe = path("pelorinsleeper");
    ASSERT_TRUE(QFile::copy("/bin/sleep", exe));
    QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner);
    QProcess child;
    child.start(exe, {"60"});
    ASSERT_TRUE(child.waitForStarted(5000));
    EXPECT_TRUE(os()->isProcessRunning("pelorinsleeper"));
    EXPECT_FALSE(os()->isProcessRunning("pelorinsleepe"));
    EXPECT_FALSE(os()->isProcessRunning("xpelorinsleeper"));
    EXPECT_FALSE(os()->isProcessRunning("pelorinsleeperx"));
    EXPECT_FALSE(os()->isProcessRunning("PELORINSLEEPER"));
    child.kill();
    child.waitForFinished(5000);
    EXPECT_FALSE(os()->isProcessRunning("pelorinsleeper"));
}

TEST_F(OsHelperTest, InstalledSoftwareFromDesktopEntries) {
    const QString system = path("share");
    const QString themedIcon = system + "/icons/hicolor/48x48/apps/pelorin-themed.png";
    const QString pixmap = system + "/pixmaps/pelorin-pixmap.xpm";
    const QString absoluteIcon = path("icons/absolute.svg");
    writeFile(themedIcon, "png");
    writeFile(pixmap, "xpm");
    writeFile(absoluteIcon, "svg");
    const QString apps = system + "/applications/";
    writeFile(apps + "a-absolute.desktop",
              "[Desktop Entry]\nType=Application\nName=Absolute App\nIcon=" +
                  absoluteIcon.toUtf8() + "\nExec=abs\n");
    writeFile(apps + "b-themed.desktop", "[Desktop Entry]\nType=Application\nName=Themed App\n"
                                         "Icon=pelorin-themed\nPath=/opt/themed\n");
    writeFile(apps + "c-hidden.desktop", "[Desktop Entry]\nType=Application\nName=Hidden App\n"
                                         "Icon=pelorin-themed\nNoDisplay=true\n");
    writeFile(apps + "d-runtime.desktop",
              "[Desktop Entry]\nType=Application\nName=Microsoft Visual C++ Runtime\n"
              "Icon=pelorin-themed\n");
    writeFile(apps + "e-noicon.desktop",
              "[Desktop Entry]\nType=Application\nName=No Icon\nIcon=pelorin-missing\n");
    writeFile(apps + "f-link.desktop",
              "[Desktop Entry]\nType=Link\nName=A Link\nIcon=pelorin-themed\n");
    writeFile(apps + "sub/g-pixmap.desktop",
              "[Desktop Entry]\nType=Application\nName=Pixmap App\nIcon=pelorin-pixmap\n");
    writeFile(apps + "h-broken.desktop", "\x01\x02 not an entry at all");
    // The user's copy of an entry hides the system one.
    writeFile(path("data/applications/b-themed.desktop"),
              "[Desktop Entry]\nType=Application\nName=Themed App\nIcon=pelorin-themed\n"
              "Hidden=true\n");
    writeFile(path("data/applications/z-user.desktop"),
              "[Desktop Entry]\nType=Application\nName=User App\nIcon=pelorin-themed\n");
    qputenv("XDG_DATA_DIRS", system.toLocal8Bit());

    const QVector<SoftwareInfo> found = os()->installedSoftware();
    QStringList rows;
    for (const SoftwareInfo& info : found)
        rows << info.name + "|" + info.icon + "|" + info.location;
    EXPECT_EQ(rows, QStringList({"Absolute App|" + absoluteIcon + "|", "Pixmap App|" + pixmap + "|",
                                 "User App|" + themedIcon + "|"}));
}

TEST_F(OsHelperTest, GoogleAsrEnvironmentAcceptsOnlyTheShippedRoots) {
    const QString shipped = qEnvironmentVariable("PELORIN_BINARY_DIR") + "/bin/roots.pem";
    ASSERT_TRUE(QFile::exists(shipped));
    writeFile(path("other.pem"), readFile(shipped) + "\n");
    struct Case {
        QString value;
        bool expected;
        const char* line;
    };
    const Case cases[] = {
        {QString(), false, "No environment variable GRPC_DEFAULT_SSL_ROOTS_FILE_PATH, fail!"},
        {path("missing.pem"), false, " not exist, fail"},
        {path("other.pem"), false, "file verify fail!"},
        {shipped, true, "file verify pass!"},
    };
    for (const Case& c : cases) {
        log().clear();
        if (c.value.isEmpty())
            qunsetenv("GRPC_DEFAULT_SSL_ROOTS_FILE_PATH");
        else
            qputenv("GRPC_DEFAULT_SSL_ROOTS_FILE_PATH", c.value.toLocal8Bit());
        EXPECT_EQ(os()->checkGoogleAsrEnvironment(), c.expected) << c.value.toStdString();
        EXPECT_FALSE(log().matching(c.line).isEmpty()) << log().lines().join("\n").toStdString();
    }
    qunsetenv("GRPC_DEFAULT_SSL_ROOTS_FILE_PATH");
}

TEST_F(OsHelperTest, HooksWithoutXServerLogTheFailureAndRetryLater) {
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("DISPLAY"));
    int calls = 0;
    os()->registerHotkey("first", [&](int, int, Qt::KeyboardModifiers) { return ++calls > 0; });
    EXPECT_FALSE(WinHook::isHookInstalled());
    EXPECT_EQ(log().matching("the global keyboard hook is not installed").size(), 1)
        << log().lines().join("\n").toStdString();
    os()->registerHotkey("second", [&](int, int, Qt::KeyboardModifiers) { return true; });
    EXPECT_EQ(log().matching("the global keyboard hook is not installed").size(), 2)
        << "tried again";
    os()->unregisterHotkey(QString());

    MouseEventHelper* mouse = MouseEventHelper::instance();
    EXPECT_EQ(mouse->parent(), QCoreApplication::instance());
    mouse->registerEvents();
    EXPECT_TRUE(mouse->isRegistered()) << "registered even though the hook is missing";
    EXPECT_FALSE(mouse->isHookInstalled());
    EXPECT_FALSE(log().matching("the global mouse hook is not installed").isEmpty());
    mouse->unregisterEvents();
    EXPECT_FALSE(mouse->isRegistered());
    EXPECT_EQ(calls, 0);
}

} // namespace
