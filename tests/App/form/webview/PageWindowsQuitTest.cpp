#include "WebViewFixture.h"
#include "support/QuitRecorder.h"
#include "support/RecordingHttpServer.h"

#include "form/MainWindowTestSupport.h"
#include "form/QuitSequence.h"
#include "form/webview/CefViewWidget.h"
#include "form/webview/engine/WebEnginePage.h"
#include "startup/StartupSequence.h"

#include <QApplication>
#include <QPointer>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using testhttp::RecordedRequest;
using testhttp::ScriptedReply;
using testsupport::QuitRecorder;
using testsupport::QuitWatch;

/// A browser window that was not there before and shows now.
QPointer<QWebEngineView> newBrowserWindow(const QList<QWidget*>& before) {
    QPointer<QWebEngineView> found;
    testsupport::waitUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* web = qobject_cast<QWebEngineView*>(w);
                if (web && !before.contains(w) && web->isVisible())
                    found = web;
            }
            return !found.isNull();
        },
        30000);
    return found;
}

/// Until the window is gone; then until everything its closing posted has been delivered
/// (a request to quit among it).
bool closedAndSettled(QPointer<QWebEngineView>& window) {
    const bool gone = testsupport::waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return window.isNull();
        },
        20000);
    bool delivered = false;
    QMetaObject::invokeMethod(
        qApp, [&delivered] { delivered = true; }, Qt::QueuedConnection);
    return testsupport::waitUntil([&] { return delivered; }, 20000) && gone;
}

// With the main window in the tray, the pop-up or the developer tools are the only windows
// shown: closing them is no request to end the program, which ends through its quit sequence
// alone. At its end no page outlives the browser profile.
TEST(PageWindowsQuit, ClosingAPopupOrTheDeveloperToolsLeavesTheProgramToItsQuitSequence) {
    webtest::setUpBrowser();
    QuitRecorder record(QuitRecorder::Leave::EndsEventLoop);
    QuitWatch watch(record);

    testhttp::RecordingHttpServer server;
    server.setHandler([](const RecordedRequest&) {
        return ScriptedReply::text("<html><body>page</body></html>");
    });

    // Hidden to the tray from the start; its page view runs all the same.
    QPointer<TestMainWindow> window = new TestMainWindow;
    auto* view = new CefViewWidget(QString(), nullptr, window);
    view->resize(400, 300);
    QPointer<QWebEngineView> leftOpen;
    bool scripted = false;

    const auto scenario = [&] {
        ASSERT_TRUE(webtest::load(*view, server.url("/page")));
        ASSERT_FALSE(window->isVisible());

        const auto openPopup = [&] {
            const QList<QWidget*> before = QApplication::topLevelWidgets();
            view->webView()->page()->runJavaScript(
                QStringLiteral("window.open('/popup', 'p', 'width=200,height=100')"));
            QPointer<QWebEngineView> popup = newBrowserWindow(before);
            EXPECT_FALSE(popup.isNull()) << "no pop-up window";
            if (popup) {
                EXPECT_TRUE(testsupport::waitUntil(
                    [&] { return popup && popup->url() == QUrl(server.url("/popup")); }, 20000));
            }
            return popup;
        };

        QPointer<QWebEngineView> popup = openPopup();
        ASSERT_FALSE(popup.isNull());
        popup->close();
        record.add("popup closed");
        EXPECT_TRUE(closedAndSettled(popup));

        const QList<QWidget*> before = QApplication::topLevelWidgets();
        view->showDevTools();
        QPointer<QWebEngineView> tools = newBrowserWindow(before);
        ASSERT_FALSE(tools.isNull()) << "no developer tools window";
        EXPECT_TRUE(testsupport::waitUntil([&] { return tools && !tools->url().isEmpty(); }));
        tools->close();
        record.add("dev tools closed");
        EXPECT_TRUE(closedAndSettled(tools));

        // One more pop-up, still open when the program ends.
        leftOpen = openPopup();
        ASSERT_FALSE(leftOpen.isNull());
        scripted = true;
        window->quitApplication();
    };
    testsupport::runScenarioOnLoop(scenario, scripted);
    // Ends only when asked to: the quit sequence's last step, or a window's close.
    QApplication::exec();
    watch.stop();
    ASSERT_TRUE(scripted);
    ASSERT_TRUE(testsupport::waitUntil([] { return !QuitSequence::running(); }));
    const QStringList expected{"popup closed", "dev tools closed", "upgrade service",
                               "registry",     "saveAll",          "word capture",
                               "first opened", "meetings",         "saves",
                               "quit",         "aboutToQuit"};
    EXPECT_EQ(record.all().join(", ").toStdString(), expected.join(", ").toStdString());
    EXPECT_TRUE(window.isNull()) << "the quit deletes the main window";

    // The program's end: main's start-up object goes after the event loop, and with it the
    // pages still open, before the application object (and the browser profile) goes.
    ASSERT_FALSE(leftOpen.isNull());
    ASSERT_GT(WebEnginePage::livePages(), 0);
    {
        int argc = 1;
        char program[8] = "Tavrel";
        char* argv[] = {program, nullptr};
        StartupSequence end(argc, argv);
    }
    EXPECT_TRUE(leftOpen.isNull());
    EXPECT_EQ(WebEnginePage::livePages(), 0);
    QuitSequence::reset();
}

} // namespace
