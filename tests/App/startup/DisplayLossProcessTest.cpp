// The end of the X session under a running program: every logout from an X11 session, or an X
// server that dies. The program runs as a process on an X server of its own, which the test
// ends; the program must end with no signal and leave no crash dump.
#include "TavrelProcess.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

namespace {

using startuptest::Tavrel;
using startuptest::UserFolders;

/// An X server for one program, on the first free display number.
class OwnXServer {
public:
    OwnXServer() {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                 QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                 QStringLiteral("-screen"), QStringLiteral("0"),
                                                 QStringLiteral("1280x1024x24")});
        if (!m_process.waitForStarted(5000))
            return;
        testsupport::waitUntil(
            [this] {
                m_output += m_process.readAllStandardOutput();
                return m_output.contains('\n');
            },
            20000);
        m_display = QString::fromLatin1(m_output).trimmed();
    }
    ~OwnXServer() { kill(); }

    /// ":<number>", empty when it did not start.
    QString display() const { return m_display.isEmpty() ? QString() : ':' + m_display; }
    void kill() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
    QByteArray m_output;
    QString m_display;
};

/// A Tavrel process on the X server, as a desktop session starts it.
class OnX : public Tavrel {
public:
    OnX(const UserFolders& folders, const QString& display) : Tavrel(folders) {
        QProcessEnvironment env = folders.environment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
        process().setProcessEnvironment(env);
    }
};

struct Ending {
    const char* name;
    /// SIGTERM after the X server is gone, as a logout that ends the X server first sends it.
    bool termAfter;
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

class DisplayLoss : public ::testing::TestWithParam<Ending> {};

TEST_P(DisplayLoss, TheProgramEndsWithNoSignalAndNoCrashDump) {
    UserFolders folders;
    OwnXServer server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    OnX tavrel(folders, server.display());
    tavrel.start();
    ASSERT_TRUE(tavrel.waitUntilRunning()) << tavrel.log().toStdString();
    // The window and its page are up, and a notice was shown: the widgets an exit meets.
    ASSERT_TRUE(tavrel.waitForLog(QStringLiteral("Toast::timerEvent"), 60000))
        << tavrel.log().toStdString();

    server.kill();
    if (GetParam().termAfter)
        tavrel.signal(SIGTERM);
    ASSERT_TRUE(tavrel.process().waitForFinished(60000)) << "still running without its display";
    EXPECT_EQ(tavrel.process().exitStatus(), QProcess::NormalExit)
        << "ended by a signal; log:\n"
        << tavrel.log().right(4000).toStdString();
    const QString root = folders.path("data") + QStringLiteral("/morvanetavrel");
    // What the quit saves without a display: the first start is over, as after a quit.
    EXPECT_FALSE(QSettings(root + QStringLiteral("/config/pelorin.ini"), QSettings::IniFormat)
                     .value(QStringLiteral("/Setting/isFirstOpened"), true)
                     .toBool());
    const QStringList dumps = QDir(root).entryList({QStringLiteral("*.dmp")}, QDir::Files);
    EXPECT_TRUE(dumps.isEmpty()) << dumps.join(QLatin1Char(',')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Endings, DisplayLoss,
                         ::testing::Values(Ending{"XServerKilled", false},
                                           Ending{"SigtermAfterTheXServerWentAway", true}),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
