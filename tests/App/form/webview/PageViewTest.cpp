/*
 * Runs CefViewWidget and QCefView against a real browser and checks what a user or page would see.
 * The cases are a blocked key chord, the cycle of three timed reloads that ends at the local error
 * page, zoom limits with saves queued to the main window, drag areas that move the window, and a
 * view that defers its page until shown. Several checks read the view's private state directly,
 * such as its load error counter, zoom level and drag regions. The captured log is cleared for
 * each test because counts of its lines are part of what is asserted.
 */
#include "WebViewFixture.h"

#include "form/webview/CefViewWidget.h"
#include "form/webview/QCefSetting.h"
#include "support/LogCapture.h"
#include "support/LoopbackPort.h"
#include "support/MainWindowCalls.h"
#include "support/RecordingHttpServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>
#include <QWebEngineView>

#include <cmath>

namespace {

// Written as common/index.html, the page the failure cycle ends at; handleLoadError stores the
// code and text the view passes to it.
const QByteArray errorPage = R"(<html><head><script>
function handleLoadError(code, message) { window.loadError = [code, message]; }
</script></head><body>error page</body></html>)";

class PageViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { webtest::setUpBrowser(); }
    void SetUp() override { testsupport::LogCapture::instance().clear(); }

    // Number of captured log lines containing the text, at any level.
    static int count(const char* text) {
        return testsupport::LogCapture::instance().matching(QString::fromUtf8(text)).size();
    }
    // Waits up to 20 s for the focus proxy, the widget that receives input for the page; on
    // timeout the result is null, which the tests assert against.
    static QWidget* renderWidget(CefViewWidget& view) {
        testsupport::waitUntil([&] { return view.webView()->focusProxy() != nullptr; }, 20000);
        return view.webView()->focusProxy();
    }
};

TEST_F(PageViewTest, TheCloudDesktopChordNeverReachesThePage) {
    const QString page = webtest::writePage(
        QStringLiteral("keys.html"),
        "<html><body><script>window.keys = [];"
        "document.addEventListener('keydown', function (e) {"
        " keys.push((e.ctrlKey ? 'C' : '') + (e.shiftKey ? 'S' : '') + (e.altKey ? 'A' : '') +"
        " e.code); });</script>keys</body></html>");
    CefViewWidget view(QString(), nullptr, nullptr);
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(webtest::load(view, webtest::fileUrl(page)));
    view.activateWindow();
    view.setFocus();
    QWidget* input = renderWidget(view);
    ASSERT_TRUE(input);
    // The chord with Alt is the one expected to be blocked. The chord without it is sent
    // afterwards, and its arrival below is what the test waits on.
    QTest::keyClick(input, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    QTest::keyClick(input, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(webtest::waitForScript(view, QStringLiteral("keys.indexOf('CSKeyG') >= 0")));
    EXPECT_FALSE(webtest::evaluate(view, QStringLiteral("keys.indexOf('CSAKeyG') >= 0")).toBool());
    // Exactly one log line, for the single blocked chord.
    EXPECT_EQ(count("Blocked 云电脑鼠标固件发送键值"), 1);
}

TEST_F(PageViewTest, AFailingPageIsReloadedThreeTimesThenTheErrorPageGetsTheError) {
    webtest::writePage(QStringLiteral("common/index.html"), errorPage);
    QList<qint64> errorTimes;
    QElapsedTimer clock;
    clock.start();
    CefViewWidget view(QString(), nullptr, nullptr);
    QObject::connect(&view, &QCefView::loadError, [&] { errorTimes.append(clock.elapsed()); });
    view.resize(400, 300);
    view.show();
    // A free loopback port has nothing listening on it, so every load of this address fails.
    view.navigateToUrl(
        QStringLiteral("http://127.0.0.1:%1/page.html").arg(testsupport::freeLoopbackPort()));

    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return view.url().contains(QLatin1String("common/index.html")); }, 60000));
    ASSERT_TRUE(webtest::waitForScript(view, QStringLiteral("window.loadError")));
    const QVariantList error = webtest::evaluate(view, QStringLiteral("window.loadError")).toList();
    ASSERT_EQ(error.size(), 2);
    EXPECT_EQ(error[0].toInt(), QCefView::LoadFailedCode);
    EXPECT_EQ(error[1].toString(), QLatin1String(QCefView::LoadFailedText));
    EXPECT_EQ(count("retry after 1 second ..."), 3);
    EXPECT_EQ(count("call handleLaodError"), 1);
    // Four errors: the first load plus three reloads.
    ASSERT_EQ(errorTimes.size(), 4);
    // Each reload waits its second (timers never fire early).
    for (int i = 1; i < errorTimes.size(); ++i)
        EXPECT_GE(errorTimes[i] - errorTimes[i - 1], 990) << i;
    // The counter is back to zero once the cycle has ended at the error page.
    EXPECT_EQ(view.m_loadErrorCount, 0);
}

// On a loaded machine the error page can take long to load: its functions exist only once the
// script before them has come. The error reaches the page all the same, once.
TEST_F(PageViewTest, ASlowlyLoadingErrorPageStillGetsTheErrorOnce) {
    testhttp::RecordingHttpServer server;
    server.setHandler([](const testhttp::RecordedRequest&) {
        // The body is empty and the script is delivered in parts; with holdParts set, the reply
        // waits for sendNextPart, which keeps the error page blocked at its first script.
        testhttp::ScriptedReply held = testhttp::ScriptedReply::text(QByteArray());
        held.headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/javascript"));
        held.parts = {"window.slowScript = 1;\n", "window.slowScript = 2;\n"};
        held.holdParts = true;
        return held;
    });
    webtest::writePage(QStringLiteral("common/index.html"),
                       "<html><head><script src=\"" + server.url("/slow.js").toUtf8() +
                           "\"></script><script>\n"
                           "function handleLoadError(code, message) {"
                           " window.loadError = [code, message]; }\n"
                           "</script></head><body>error page</body></html>");
    CefViewWidget view(QString(), nullptr, nullptr);
    view.resize(400, 300);
    view.show();
    view.navigateToUrl(
        QStringLiteral("http://127.0.0.1:%1/page.html").arg(testsupport::freeLoopbackPort()));

    // The error page is on its way and held at its script.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.count("/slow.js") == 1; }, 60000));
    EXPECT_TRUE(view.url().contains(QLatin1String("common/index.html")));
    // Well past the half second the page used to be given, nothing was sent to it yet.
    EXPECT_FALSE(testsupport::waitUntil([&] { return count("call handleLaodError") > 0; }, 1500));
    // Releases the held script, letting the page reach the script that defines handleLoadError.
    server.sendNextPart();

    ASSERT_TRUE(webtest::waitForScript(view, QStringLiteral("window.loadError")));
    // A value of 2 shows the whole slow script ran before the error was passed.
    EXPECT_EQ(webtest::evaluate(view, QStringLiteral("window.slowScript")).toInt(), 2);
    const QVariantList error = webtest::evaluate(view, QStringLiteral("window.loadError")).toList();
    ASSERT_EQ(error.size(), 2);
    EXPECT_EQ(error[0].toInt(), QCefView::LoadFailedCode);
    EXPECT_EQ(error[1].toString(), QLatin1String(QCefView::LoadFailedText));
    EXPECT_EQ(count("call handleLaodError"), 1);

    // A reload of the error page is no second error: the call is not made again.
    int loads = 0;
    QObject::connect(&view, &QCefView::loadEnd, [&] { ++loads; });
    // The new reply is complete at once, so the reload finishes without holding.
    server.setHandler([](const testhttp::RecordedRequest&) {
        return testhttp::ScriptedReply::text("window.slowScript = 3;");
    });
    view.browserReload();
    ASSERT_TRUE(testsupport::waitUntil([&] { return loads == 1; }, 20000));
    EXPECT_EQ(webtest::evaluate(view, QStringLiteral("window.slowScript")).toInt(), 3);
    EXPECT_EQ(count("call handleLaodError"), 1);
}

// With the error page file gone, the cycle has nowhere to end and must stop with a single error
// line.
TEST_F(PageViewTest, AMissingErrorPageEndsTheCycleWithOneErrorLine) {
    QFile::remove(AppHelper::instance()->GetAppDataPath() +
                  QStringLiteral("/assets/html/common/index.html"));
    CefViewWidget view(QString(), nullptr, nullptr);
    view.resize(400, 300);
    view.show();
    view.navigateToUrl(
        QStringLiteral("http://127.0.0.1:%1/page.html").arg(testsupport::freeLoopbackPort()));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return testsupport::LogCapture::instance()
                       .matching("the error page cannot be loaded", QsLogging::ErrorLevel)
                       .size() == 1;
        },
        60000));
    // Past the time another reload would take, nothing more happens.
    EXPECT_FALSE(
        testsupport::waitUntil([&] { return count("retry after 1 second ...") > 3; }, 2500));
    EXPECT_EQ(count("retry after 1 second ..."), 3);
    EXPECT_EQ(testsupport::LogCapture::instance()
                  .matching("the error page cannot be loaded", QsLogging::ErrorLevel)
                  .size(),
              1);
}

// The zoom level is clamped to ±5 and the browser factor is 1.2^level. Saves are queued to the
// main window and counted only when they arrive. Traced: 4.95 zoomed in clamps to 5; zooming in
// again at 5 adds no save; -12 clamps to -5; 0.35 zoomed out gives 0.25, for four saves in all.
TEST_F(PageViewTest, ZoomIsClampedAndSavedThroughTheMainWindow) {
    // The main window the views look for by class name, with the zoom save they queue to it.
    testsupport::MainWindowWidget main(testsupport::MainWindowFace::named("WebMainWindow"),
                                       {"saveZoomLevel()"});
    CefViewWidget view(QString(), nullptr, &main);
    // Confirms that the stand-up main window reports the class name the view looks for.
    ASSERT_TRUE(main.inherits("WebMainWindow"));
    struct Step {
        std::function<void()> act;
        double level;
        int saves;
    };
    const Step steps[] = {
        {[&] {
             view.m_zoomLevel = 4.95;
             view.zoomin();
         },
         5.0, 1},
        {[&] { view.zoomin(); }, 5.0, 1},
        {[&] { view.setZoom(7.2, false); }, 5.0, 1},
        {[&] { view.setZoom(-12.0, true); }, -5.0, 2},
        {[&] { view.zoomout(); }, -5.0, 2},
        {[&] {
             view.setZoom(0.35, true);
             view.zoomout();
         },
         0.25, 4},
    };
    for (const Step& step : steps) {
        step.act();
        // The saves are queued, so pending events must be delivered before counting.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        EXPECT_NEAR(view.m_zoomLevel, step.level, 1e-9);
        EXPECT_NEAR(view.webView()->zoomFactor(), std::pow(1.2, step.level), 1e-6);
        EXPECT_EQ(main.count("saveZoomLevel"), step.saves) << step.level;
    }
    // A view of a web window zooms and saves nowhere.
    QWidget other;
    CefViewWidget inWindow(QString(), nullptr, &other);
    inWindow.setZoom(2.0, true);
    // 1.2^2 = 1.44: the zoom applies even though nothing is saved.
    EXPECT_NEAR(inWindow.webView()->zoomFactor(), std::pow(1.2, 2.0), 1e-6);
}

TEST_F(PageViewTest, ALeftPressInADragAreaMovesTheWindowARightPressDoesNot) {
    const QString page = webtest::writePage(
        QStringLiteral("drag.html"),
        "<html><body style='margin:0'>"
        "<div id='bar' style='position:absolute;left:0;top:0;width:300px;height:40px;"
        "-webkit-app-region:drag'>"
        "<span style='position:absolute;left:250px;top:0;width:50px;height:40px;"
        "-webkit-app-region:no-drag'>x</span></div></body></html>");
    CefViewWidget view(QString(), nullptr, nullptr);
    // A known top-level position, so a window move shows up as a change in pos().
    view.setGeometry(100, 100, 400, 300);
    view.show();
    ASSERT_TRUE(webtest::load(view, webtest::fileUrl(page)));
    // The regions come from the page's app-region styles: a 300×40 drag bar whose last 50 px are
    // no-drag. Point (20,60) lies below the bar.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view.m_draggableRegion.isEmpty(); }, 20000));
    EXPECT_TRUE(view.m_draggableRegion.contains(QPoint(20, 20)));
    EXPECT_FALSE(view.m_draggableRegion.contains(QPoint(20, 60)));
    EXPECT_TRUE(view.m_nonDraggableRegion.contains(QPoint(260, 20)));
    QWidget* input = renderWidget(view);
    ASSERT_TRUE(input);

    // Sends press, move and release straight to the render widget, moving by (30,40) in global
    // coordinates, then lets the view handle what they queued.
    auto pressAndMove = [&](Qt::MouseButton button, QPoint at) {
        const QPoint start = input->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, start, button, button, Qt::NoModifier);
        QApplication::sendEvent(input, &press);
        const QPoint to = start + QPoint(30, 40);
        QMouseEvent move(QEvent::MouseMove, input->mapFromGlobal(to), to, Qt::NoButton, button,
                         Qt::NoModifier);
        QApplication::sendEvent(input, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, input->mapFromGlobal(to), to, button,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(input, &release);
        QCoreApplication::processEvents();
    };
    const QPoint before = view.pos();
    // A right press in the drag area, and a left press on the no-drag span, both leave the window
    // where it was; only a left press in the drag area moves it by the full offset.
    pressAndMove(Qt::RightButton, QPoint(20, 20));
    EXPECT_EQ(view.pos(), before);
    pressAndMove(Qt::LeftButton, QPoint(260, 20));
    EXPECT_EQ(view.pos(), before);
    pressAndMove(Qt::LeftButton, QPoint(20, 20));
    EXPECT_EQ(view.pos(), before + QPoint(30, 40));
}

// A view made to load when shown holds its address and zoom, with no page and no browser view,
// until it is shown; then the page loads the address at that zoom.
TEST_F(PageViewTest, AViewThatLoadsWhenShownMakesItsPageOnlyThen) {
    const QString page =
        webtest::writePage(QStringLiteral("later.html"), "<html><body>later</body></html>");
    QCefSetting setting;
    // With this setting the view keeps its address and zoom but makes no browser view until it is
    // shown.
    setting.setLoadWhenShown(true);
    QCefView view(webtest::fileUrl(page), &setting);
    int loads = 0;
    QObject::connect(&view, &QCefView::loadEnd, [&loads] { ++loads; });
    view.setZoomLevel(1.0);
    // A script run is requested while no page exists; the checks below only require that nothing
    // gets created by it.
    view.executeJavascriptWithResult(7, QStringLiteral("1"), QString(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.findChild<QWebEngineView*>(), nullptr);
    EXPECT_EQ(view.url(), webtest::fileUrl(page));
    EXPECT_NEAR(view.zoomLevel(), 1.0, 1e-9);

    view.resize(300, 200);
    view.show();
    // Showing the view creates the browser view at once, before the load has finished.
    ASSERT_NE(view.findChild<QWebEngineView*>(), nullptr);
    EXPECT_TRUE(testsupport::waitUntil([&] { return loads == 1; }, 30000));
    EXPECT_EQ(view.url(), webtest::fileUrl(page));
    // 1.2 is 1.2^1, the zoom level set before the view was shown.
    EXPECT_NEAR(view.webView()->zoomFactor(), 1.2, 1e-6);
    EXPECT_EQ(webtest::evaluate(view, QStringLiteral("document.body.textContent")).toString(),
              QStringLiteral("later"));
}

} // namespace
