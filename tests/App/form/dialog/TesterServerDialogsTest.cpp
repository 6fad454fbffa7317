/*
 * Exercises three tester dialogs against real helpers. The speed dialog runs with the loaded
 * speed-test plug-in and two local RecordingHttpServer instances. The web-serve dialog runs with
 * the nginx-backed web server and the REST server helper. The statistics dialog has its crash
 * action and question prompt replaced. The tests write the shared Configurations settings before
 * building each dialog, because the dialogs read them at construction. Log lines are counted
 * through LogCapture, cleared first where counts matter, to show that each action runs once.
 */
#include "support/LogCapture.h"
#include "support/LoopbackPort.h"
#include "support/RecordingDesktop.h"
#include "support/RecordingHttpServer.h"
#include "support/TestSupport.h"

#include "SpeedTestInterface.h"
#include "config/Configurations.h"
#include "form/dialog/TesterSentryDialog.h"
#include "form/dialog/TesterSpeedDialog.h"
#include "form/dialog/TesterWebServDialog.h"
#include "qui/QUIHelper.h"
#include "util/PluginLoader.h"
#include "util/RestServerHelper.h"
#include "util/WebServerHelper.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

using testhttp::RecordingHttpServer;
using testsupport::LogCapture;
using testsupport::waitUntil;

namespace {

// The app settings from the Configurations singleton. Changes persist for later tests in the same
// program.
AppConfig& settings() {
    return Configurations::get()->appConfig;
}

QString hostPort(const RecordingHttpServer& server) {
    return QStringLiteral("127.0.0.1:%1").arg(server.port());
}

// The template keyword is required because findChild is a member template called on a dependent
// type. A failing ASSERT_NE returns from this helper only, not from the test.
template <typename D> void click(D& dialog, const char* name) {
    QPushButton* button = dialog.template findChild<QPushButton*>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

// Number of captured log lines matching the text since the last clear.
int logged(const char* text) {
    return LogCapture::instance().matching(QString::fromUtf8(text)).size();
}

TEST(TesterSpeedDialogTest, TheRealPluginAnswersEachPressOnce) {
    LogCapture::instance().clear();
    RecordingHttpServer one;
    RecordingHttpServer two;
    // Both servers, joined by ';', form the list the dialog shows and the plug-in chooses from.
    settings().serverList = hostPort(one) + QLatin1Char(';') + hostPort(two);
    settings().appServer = hostPort(two);
    TesterSpeedDialog dialog;
    EXPECT_EQ(dialog.findChild<QPlainTextEdit*>(QStringLiteral("teServerList"))->toPlainText(),
              settings().serverList);
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("leAppServer"))->text(), hostPort(two));
    SpeedTestInterface* plugin = PluginLoader::speedTester();
    // The spies count emissions, so press n must see exactly n of each signal; an extra answer
    // would show up as a higher count.
    QSignalSpy best(plugin, &SpeedTestInterface::bestServer);
    QSignalSpy usable(plugin, &SpeedTestInterface::serverUsable);
    QLineEdit* bestServer = dialog.findChild<QLineEdit*>(QStringLiteral("leBestServer"));
    QLabel* result = dialog.findChild<QLabel*>(QStringLiteral("lbResult"));

    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        bestServer->clear();
        click(dialog, "pbChooseServer");
        ASSERT_TRUE(waitUntil([&] { return best.size() == press; }, 15000));
        EXPECT_TRUE(bestServer->text() == hostPort(one) || bestServer->text() == hostPort(two))
            << bestServer->text().toStdString();
        // One log line per press; a duplicate handler would make the count exceed press.
        EXPECT_EQ(logged("TesterSpeedDialog bestServer:"), press);

        result->clear();
        click(dialog, "pbTestServer");
        ASSERT_TRUE(waitUntil([&] { return usable.size() == press; }, 15000));
        EXPECT_EQ(result->text(), QStringLiteral("true"));
        EXPECT_EQ(logged("TesterSpeedDialog serverUsable:"), press);
    }

    // An empty list is one empty server, which the plug-in cannot reach.
    dialog.findChild<QPlainTextEdit*>(QStringLiteral("teServerList"))->clear();
    bestServer->setText(QStringLiteral("stale"));
    click(dialog, "pbChooseServer");
    // The third bestServer emission answers the empty list, and its empty server replaces "stale".
    ASSERT_TRUE(waitUntil([&] { return best.size() == 3; }, 15000));
    EXPECT_EQ(bestServer->text(), QString());
}

TEST(TesterWebServDialogTest, TheWebServerStartsServesAndStops) {
    // The test needs an nginx executable and fails outright when none is found.
    ASSERT_FALSE(QStandardPaths::findExecutable("nginx", {"/usr/sbin"}).isEmpty())
        << "nginx-light is not installed";
    ASSERT_TRUE(QDir().mkpath(WebServerHelper::htmlFolder()));
    // The page holds a mark only this run wrote: it tells the dialog's server from another
    // program that took the port first.
    const QByteArray mark = QUuid::createUuid().toByteArray();
    QFile page(WebServerHelper::htmlFolder() + "/tester.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<p>tester page</p>\n<p>" + mark + "</p>\n");
    page.close();

    testsupport::RecordingLauncher opener;
    TesterWebServDialog dialog;
    click(dialog, "btnOpenHtmlFolder");
    // RecordingLauncher records URLs instead of opening them. The button must open exactly one:
    // the html folder as a local-file URL.
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(QUrl(opener.opened[0]).toLocalFile(), WebServerHelper::htmlFolder());

    QByteArray reply;
    // startOnFreePort tries candidate ports until the lambda returns true and yields 0 when none
    // does. Each try sets the port, starts the server, waits for it to run, and fetches the page
    // until it carries this run's mark. A failed try closes the server both through the dialog and
    // directly before the next port.
    const quint16 port = testsupport::startOnFreePort([&](quint16 candidate) {
        settings().webServerPort = candidate;
        click(dialog, "btnOpenServer");
        if (waitUntil([] { return WebServerHelper::instance()->isRunning(); }, 10000) &&
            waitUntil([&] {
                reply = testsupport::httpGet(candidate, "/tester.html");
                return reply.contains(mark);
            }))
            return true;
        click(dialog, "btnCloseServer");
        WebServerHelper::instance()->stop();
        return false;
    });
    ASSERT_NE(port, 0) << "the web server did not start on a free port";
    EXPECT_TRUE(reply.contains("tester page")) << reply.toStdString();

    QTextBrowser* state = dialog.findChild<QTextBrowser*>(QStringLiteral("txbWebServer"));
    click(dialog, "btnCheckServer");
    // The state text while running, compared below with the text after stopping.
    const QString running = state->toPlainText();
    EXPECT_FALSE(running.isEmpty());
    click(dialog, "btnCloseServer");
    ASSERT_TRUE(waitUntil([] { return !WebServerHelper::instance()->isRunning(); }, 10000));
    click(dialog, "btnCheckServer");
    EXPECT_FALSE(state->toPlainText().isEmpty());
    EXPECT_NE(state->toPlainText(), running);
    // What the program's quit does: the helper lets its process go before exit.
    WebServerHelper::instance()->stop();
    // The condition is never true, so this is a 50 ms pause that keeps processing events.
    waitUntil([] { return false; }, 50);
}

TEST(TesterWebServDialogTest, RestStateFollowsStartAndStopAndStartsOnce) {
    LogCapture::instance().clear();
    // A free port, so the REST server can bind.
    settings().restServerPort = testsupport::freeLoopbackPort();
    const QString stopped = QString::fromUtf8(TesterWebServDialog::RestStopped);
    const QString running = QString::fromUtf8(TesterWebServDialog::RestRunning);
    // Stops any server left from an earlier test, so construction shows the stopped text.
    RestServerHelper::instance()->stop();
    auto dialog = std::make_unique<TesterWebServDialog>();
    QTextBrowser* state = dialog->findChild<QTextBrowser*>(QStringLiteral("txbRestServer"));
    EXPECT_EQ(state->toPlainText(), stopped);

    click(*dialog, "btnOpenRestServer");
    EXPECT_EQ(state->toPlainText(), stopped) << "the state is shown 500 ms later";
    ASSERT_TRUE(waitUntil([&] { return state->toPlainText().startsWith(running); }));
    // The running text includes the path of the access-token file.
    EXPECT_TRUE(state->toPlainText().contains(RestServerHelper::accessTokenFile()));
    EXPECT_EQ(logged("Restful server is started at"), 1);

    TesterWebServDialog second;
    EXPECT_TRUE(second.findChild<QTextBrowser*>(QStringLiteral("txbRestServer"))
                    ->toPlainText()
                    .startsWith(running))
        << "a running server is shown at construction";
    // Pressing Open on a second dialog while the server runs must neither start it again nor log
    // the "already starting" line, as checked below.
    click(second, "btnOpenRestServer");
    // Cleared so that the check button must write the state again.
    state->clear();
    click(*dialog, "btnCheckRestServer");
    EXPECT_TRUE(state->toPlainText().startsWith(running));
    ASSERT_TRUE(waitUntil([&] {
        return second.findChild<QTextBrowser*>(QStringLiteral("txbRestServer"))
            ->toPlainText()
            .startsWith(running);
    }));
    EXPECT_EQ(logged("Restful server is started at"), 1) << "not started twice";
    EXPECT_EQ(logged("Restful server is already starting or running"), 0);

    click(*dialog, "btnCloseRestServer");
    ASSERT_TRUE(waitUntil([&] { return state->toPlainText() == stopped; }));
    EXPECT_FALSE(RestServerHelper::instance()->isStarted());
}

TEST(TesterSentryDialogTest, TheEventIsSentAndTheCrashComesOnlyAfterYes) {
    LogCapture::instance().clear();
    TesterSentryDialog dialog;
    click(dialog, "pushButton");
    // One click logs exactly one event line.
    EXPECT_EQ(logged("send eror event to statistic:"), 1);

    int crashes = 0;
    // The crash becomes a counter increment, so the test survives it.
    TesterSentryDialog::setCrashAction([&crashes] { ++crashes; });
    int questions = 0;
    int answer = QMessageBox::No;
    // The answerer replaces the question box and reads answer by reference, so changing answer
    // changes later replies.
    QUIHelper::setQuestionAnswerer([&](const QString&) {
        ++questions;
        return answer;
    });
    click(dialog, "pushButton_2");
    // Answering No still asks once but does not crash.
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(crashes, 0);
    answer = QMessageBox::Yes;
    click(dialog, "pushButton_2");
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(crashes, 1);

    // A throwing action: the test continues and finds one "Exception Happen!!" line, so the click
    // catches and logs it.
    TesterSentryDialog::setCrashAction([] { throw std::runtime_error("inside"); });
    click(dialog, "pushButton_2");
    EXPECT_EQ(logged("Exception Happen!!"), 1);
    // Restores both defaults so later tests see the normal crash action and prompts.
    TesterSentryDialog::setCrashAction(nullptr);
    QUIHelper::setQuestionAnswerer(nullptr);
}

} // namespace
