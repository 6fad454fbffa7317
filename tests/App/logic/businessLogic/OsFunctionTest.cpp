/*
 * Tests OsFunctionImpl against a recording key injector and a recording launcher. Each os() call
 * builds a new OsFunctionImpl over the fixture's shared recorders, so whatever earlier calls
 * recorded stays there until cleared. Strokes are written as + for press or - for release,
 * followed by the key code in hex. For example, Escape's 0x1B shows as "+1b".
 */
#include "support/LogCapture.h"
#include "support/RecordingDesktop.h"

#include "logic/businessLogic/OsFunctionImpl.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using testsupport::RecordingKeyInjector;
using testsupport::RecordingLauncher;

class OsFunctionTest : public ::testing::Test {
protected:
    OsFunctionImpl os() { return OsFunctionImpl(&keys, &launcher); }

    RecordingKeyInjector keys;
    RecordingLauncher launcher;
};

TEST_F(OsFunctionTest, KeyTableHoldsModifiersLettersDigitsAndFunctionKeys) {
    // Each pair is a Qt key or modifier and its expected virtual key. Meta, Home and F13 have no
    // entry and map to 0.
    const std::pair<int, int> cases[] = {
        {int(Qt::ControlModifier), 0x11},
        {int(Qt::ShiftModifier), 0x10},
        {int(Qt::AltModifier), 0x12},
        {Qt::Key_Enter, 0x0D},
        {Qt::Key_Return, 0x0D},
        {Qt::Key_Tab, 0x09},
        {Qt::Key_CapsLock, 0x14},
        {Qt::Key_Escape, 0x1B},
        {Qt::Key_A, 0x41},
        {Qt::Key_Z, 0x5A},
        {Qt::Key_0, 0x30},
        {Qt::Key_9, 0x39},
        {Qt::Key_F1, 0x70},
        {Qt::Key_F12, 0x7B},
        {int(Qt::MetaModifier), 0},
        {Qt::Key_Home, 0},
        {Qt::Key_F13, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OsFunctionImpl::qtKeyToVk(c.first), c.second) << std::hex << c.first;
}

TEST_F(OsFunctionTest, CombinationsPressModifiersThenKeyAndReleaseInTheSameOrder) {
    struct Case {
        int modifiers;
        int key;
        QStringList strokes;
    };
    // Modifiers are pressed as Control, Alt, Shift, then the key, and released in that same order
    // rather than reversed. Meta is dropped because it maps to 0. All strokes of a combination go
    // out in one batch.
    const Case cases[] = {
        {Qt::ControlModifier | Qt::ShiftModifier,
         Qt::Key_F5,
         {"+11", "+10", "+74", "-11", "-10", "-74"}},
        {Qt::AltModifier, Qt::Key_A, {"+12", "+41", "-12", "-41"}},
        // Shift comes after Alt whatever order the flags were combined in.
        {Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier,
         Qt::Key_1,
         {"+11", "+12", "+10", "+31", "-11", "-12", "-10", "-31"}},
        {Qt::MetaModifier, Qt::Key_A, {"+41", "-41"}},
        // Escape goes out as its own virtual key, not as the low byte of its Qt code.
        {Qt::NoModifier, Qt::Key_Escape, {"+1b", "-1b"}},
        {Qt::ControlModifier, Qt::Key_Space, {"+11", "+20", "-11", "-20"}},
    };
    for (const Case& c : cases) {
        RecordingKeyInjector injector;
        OsFunctionImpl(&injector, &launcher).sendKeyCombination(c.modifiers, c.key);
        EXPECT_EQ(injector.strokes(), c.strokes) << c.key;
        EXPECT_EQ(injector.batches.size(), 1);
    }
}

TEST_F(OsFunctionTest, ShortSendReleasesTheKeysItLeftDown) {
    // The injector takes only two events, so the send stops after Control and Shift go down. A
    // second batch releases those two, Shift first, and F5 is never pressed.
    keys.limit = 2;
    os().sendKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F5);
    ASSERT_EQ(keys.batches.size(), 2);
    EXPECT_EQ(keys.strokes(), (QStringList{"+11", "+10", "-10", "-11"}));
}

TEST_F(OsFunctionTest, FixedStrokesSendTheirKeys) {
    struct Case {
        const char* name;
        void (OsFunctionImpl::*action)();
        QStringList strokes;
    };
    // Switching windows is Alt (0x12) with Tab (0x09), as in the key table above.
    const Case cases[] = {
        {"enter", &OsFunctionImpl::pressEnter, {"+d", "-d"}},
        {"backspace", &OsFunctionImpl::pressBackspace, {"+8", "-8"}},
        {"switch", &OsFunctionImpl::switchWindow, {"+12", "+9", "-12", "-9"}},
        {"close", &OsFunctionImpl::closeWindow, {"+12", "+73", "-12", "-73"}},
    };
    for (const Case& c : cases) {
        RecordingKeyInjector injector;
        OsFunctionImpl os(&injector, &launcher);
        (os.*c.action)();
        EXPECT_EQ(injector.strokes(), c.strokes) << c.name;
    }
}

TEST_F(OsFunctionTest, CloseWindowLogsAShortSend) {
    // The capture is shared, so it is cleared before each send to count only that send's lines.
    auto& log = testsupport::LogCapture::instance();
    log.clear();
    os().closeWindow();
    EXPECT_EQ(log.matching("SendInput send: 4").size(), 1);
    EXPECT_TRUE(log.matching("SendInput failed").isEmpty());
    // With a limit of 1, only one of the four events is accepted, and both a failure line and a
    // send count of 1 are logged.
    keys.limit = 1;
    log.clear();
    os().closeWindow();
    EXPECT_EQ(log.matching("SendInput failed: 0x4").size(), 1);
    EXPECT_EQ(log.matching("SendInput send: 1").size(), 1);
}

TEST_F(OsFunctionTest, SystemProgramsStartAsArgumentListsOfDesktopCommands) {
    struct Case {
        const char* name;
        void (OsFunctionImpl::*action)();
        QString started;
    };
    // Each system program is started as one command line and nothing is opened. openMyComputer
    // instead opens the home folder as a file URL and starts nothing.
    const Case cases[] = {
        {"calc", &OsFunctionImpl::calc, "gnome-calculator"},
        {"taskmgr", &OsFunctionImpl::taskmgr, "gnome-system-monitor"},
        {"control", &OsFunctionImpl::control, "gnome-control-center"},
        {"appwiz", &OsFunctionImpl::appwiz, "gnome-control-center applications"},
        {"cmd", &OsFunctionImpl::cmd, "x-terminal-emulator"},
        {"mouse", &OsFunctionImpl::openMouseSettings, "gnome-control-center mouse"},
    };
    for (const Case& c : cases) {
        launcher.clear();
        OsFunctionImpl os = this->os();
        (os.*c.action)();
        EXPECT_EQ(launcher.started, QStringList{c.started}) << c.name;
        EXPECT_TRUE(launcher.opened.isEmpty()) << c.name;
    }
    launcher.clear();
    os().openMyComputer();
    EXPECT_TRUE(launcher.started.isEmpty());
    EXPECT_EQ(launcher.opened, QStringList{QUrl::fromLocalFile(QDir::homePath()).toString()});
}

TEST_F(OsFunctionTest, LockAndShowDesktopLogTheirFailure) {
    auto& log = testsupport::LogCapture::instance();
    // Lock and show-desktop both go through the launcher whether or not it works. Only a refusing
    // launcher adds a failure line carrying its error text, and no keys are injected either way.
    for (bool works : {true, false}) {
        launcher.clear();
        launcher.works = works;
        log.clear();
        os().lockScreen();
        os().showDesktop();
        EXPECT_EQ(launcher.locks, 1);
        EXPECT_EQ(launcher.desktops, 1);
        EXPECT_EQ(log.matching("LockWorkStation failed: 0xrefused").size(), works ? 0 : 1);
        EXPECT_EQ(log.matching("SendInput failed: 0xrefused").size(), works ? 0 : 1);
        EXPECT_TRUE(keys.events.isEmpty());
    }
}

TEST_F(OsFunctionTest, OpenPathStartsExecutableFilesAndOpensEverythingElse) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Makes an empty file, adds owner execute permission when asked, and returns its path.
    auto makeFile = [&](const QString& name, bool executable) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return path;
    };
    const QString tool = makeFile("tool", true);
    const QString dotted = makeFile("release.2.tool.EXE", true);
    const QString report = makeFile("report.docx", false);
    const QString plainExe = makeFile("setup.exe", false);
    QDir(dir.path()).mkdir("bin.d");
    struct Case {
        QString path;
        bool program;
    };
    // Only the execute bit makes a program: the .EXE name counts because it is executable and
    // setup.exe does not because it is not. A directory and a missing path are not programs.
    const Case cases[] = {
        {tool, true},
        {dotted, true},
        {report, false},
        {plainExe, false},
        {dir.filePath("bin.d"), false},
        {dir.filePath("missing"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OsFunctionImpl::isProgramPath(c.path), c.program) << c.path.toStdString();
        launcher.clear();
        // openPath succeeds for every case here, even the missing path. Programs are started, and
        // everything else is opened as a file URL.
        EXPECT_TRUE(os().openPath(c.path));
        if (c.program) {
            EXPECT_EQ(launcher.started, QStringList{c.path});
            EXPECT_TRUE(launcher.opened.isEmpty());
        } else {
            EXPECT_TRUE(launcher.started.isEmpty());
            EXPECT_EQ(launcher.opened, QStringList{QUrl::fromLocalFile(c.path).toString()});
        }
    }
    auto& log = testsupport::LogCapture::instance();
    // With a failing launcher, openPath returns false for both kinds, but only starting a program
    // logs the error line with the path. runProgram on the same document does log it.
    launcher.works = false;
    log.clear();
    EXPECT_FALSE(os().openPath(tool));
    EXPECT_EQ(log.matching("程序启动失败 " + tool, QsLogging::ErrorLevel).size(), 1);
    log.clear();
    EXPECT_FALSE(os().openPath(report));
    EXPECT_TRUE(log.matching("程序启动失败").isEmpty());
    log.clear();
    EXPECT_FALSE(os().runProgram(report));
    EXPECT_EQ(log.matching("程序启动失败 " + report, QsLogging::ErrorLevel).size(), 1);
}

TEST_F(OsFunctionTest, OpenUrlPutsHttpBeforeAnAddressWithoutScheme) {
    const std::pair<QString, QString> cases[] = {
        {"example.com/a b", "http://example.com/a%20b"},
        {"https://example.com/", "https://example.com/"},
        {"http://example.com/", "http://example.com/"},
        // The scheme test is case-sensitive.
        {"HTTPS://example.com/", "http://HTTPS://example.com/"},
    };
    for (const auto& c : cases) {
        launcher.clear();
        os().openUrl(c.first);
        ASSERT_EQ(launcher.opened.size(), 1);
        EXPECT_EQ(launcher.opened.first(),
                  QUrl(c.second, QUrl::TolerantMode).toString(QUrl::FullyEncoded))
            << c.first.toStdString();
        EXPECT_EQ(OsFunctionImpl::withScheme(c.first).left(4), "http");
    }
}

TEST_F(OsFunctionTest, ProgramLauncherOfTheSessionRefusesWhatIsNotInstalled) {
    // nullptr makes instance() return the session's own launcher; the fixture's launcher is put
    // back at the end so later tests record again.
    DesktopLauncher::setInstance(nullptr);
    auto& log = testsupport::LogCapture::instance();
    log.clear();
    EXPECT_FALSE(
        DesktopLauncher::instance().startDetached(QStringLiteral("pelorin-no-such-program"), {}));
    EXPECT_EQ(log.matching("Program not installed: \"pelorin-no-such-program\"").size(), 1);
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain");
    QFile(plain).open(QIODevice::WriteOnly);
    // A file without execute permission is refused as well.
    EXPECT_FALSE(DesktopLauncher::instance().startDetached(plain, {}));
    DesktopLauncher::setInstance(&launcher);
}

} // namespace
