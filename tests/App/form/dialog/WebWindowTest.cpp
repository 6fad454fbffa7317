/*
 * Tests WebWindow, a main window that hosts a browser view under a custom title panel. Pages are
 * local files written by the web fixture, plus a recording HTTP server that serves a page from
 * another address for the token check. Tests that touch the page open it with open(), which shows
 * the window and waits for the view's next loadEnd. They then use drain() to wait until every
 * earlier script has run and evaluate() to read page state back. RecordingPage gives the program
 * somewhere to hand data: a message sink on window.SEBR, an input box and a post button, and a
 * setLang function timed against the page's load event.
 */
#include "form/webview/WebViewFixture.h"

#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "form/dialog/WebWindow.h"
#include "form/dialog/WebviewWidget.h"
#include "form/panel/WindowTitlePanel.h"
#include "support/LogCapture.h"
#include "support/RecordingHttpServer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUuid>

namespace {

using testsupport::LogCapture;

// A page that records what the program hands it.
const QByteArray RecordingPage =
    "<html><body><textarea id='aiInput' placeholder='p'></textarea>"
    "<button id='aiPostButton' onclick='window.clicks = (window.clicks || 0) + 1'>go</button>"
    "<script>"
    "window.messages = [];"
    "window.SEBR = { setMessage: function(m) { window.messages.push(m); } };"
    "window.addEventListener('load', function() { window.loadedAt = performance.now(); });"
    "function setLang(l) { window.lang = l; window.langAt = performance.now(); }"
    "</script></body></html>";

const QString tricky = QStringLiteral("it's a \\ back'slash\nnext line");

class WebWindowTest : public ::testing::Test {
protected:
    // The browser is set up once for the whole suite, before any test runs.
    static void SetUpTestSuite() { webtest::setUpBrowser(); }
    void SetUp() override { LogCapture::instance().clear(); }

    // Writes the HTML under the given name and returns its file URL.
    static QString page(const char* name, const QByteArray& html = RecordingPage) {
        return webtest::fileUrl(webtest::writePage(QLatin1String(name), html));
    }

    /// Runs the step and waits for the window's next load end.
    static bool loadEndAfter(WebWindow& window, const std::function<void()>& step) {
        // Connects before running the step so a load that ends during the step is not missed. It
        // waits up to 30 s and disconnects in either case.
        bool ended = false;
        const auto connection =
            QObject::connect(window.webView(), &QCefView::loadEnd, [&] { ended = true; });
        step();
        const bool ok = testsupport::waitUntil([&] { return ended; }, 30000);
        QObject::disconnect(connection);
        return ok;
    }
    static bool open(WebWindow& window, const QString& url) {
        window.show();
        return loadEndAfter(window, [&] { window.navigateToUrl(url); });
    }
    /// Scripts run in order: once this marker is set, every earlier script has run.
    static bool drain(WebWindow& window) {
        // Each call takes a fresh name (m1, m2, …), so a marker set by an earlier drain cannot
        // satisfy a later wait.
        const QString name = QStringLiteral("m") + QString::number(++markers);
        window.runJs(QStringLiteral("window.%1 = true;").arg(name));
        return webtest::waitForScript(*window.webView(), QStringLiteral("window.") + name);
    }
    static QVariant evaluate(WebWindow& window, const QString& script) {
        return webtest::evaluate(*window.webView(), script);
    }
    // Shared by every test in the suite so that marker names never repeat.
    static int markers;
};
int WebWindowTest::markers = 0;

// Sends a synthetic double-click at (5, 5) straight to the widget with the given button, bypassing
// the window system.
void doubleClick(QWidget* widget, Qt::MouseButton button) {
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(5, 5), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

TEST_F(WebWindowTest, TheFormTitleBarAndDeveloperButtons) {
    // With enableDebugUI empty, the refresh and developer-tools buttons stay out. The saved value
    // is written back at the end.
    QString& debugUi = Configurations::get()->appConfig.enableDebugUI;
    const QString savedDebugUi = debugUi;
    debugUi.clear();
    WebWindow window(QStringLiteral("https://ignored.invalid/"), QString(), nullptr);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.objectName(), "WebWindow");
    EXPECT_EQ(window.size(), QSize(773, 519));
    EXPECT_EQ(int(window.windowFlags() & 0xe800), 0xe800);
    EXPECT_TRUE(window.isWindow());
    EXPECT_EQ(window.menuWidget(), window.titlePanel());
    EXPECT_TRUE(window.url().isEmpty()) << "the constructor loads nothing";
    EXPECT_EQ(window.titlePanel()->findChild<QLabel*>("lblTitle")->text(), "Ai");
    window.setTitle(QStringLiteral("Chat"));
    EXPECT_EQ(window.windowTitle(), "Chat");
    EXPECT_EQ(window.titlePanel()->findChild<QLabel*>("lblTitle")->text(), "Chat");
    EXPECT_TRUE(window.titlePanel()->btnRefresh()->isHidden());
    EXPECT_EQ(window.devToolsButton(), nullptr);
    // Without debug UI the title panel holds four push buttons.
    EXPECT_EQ(window.titlePanel()->findChildren<QPushButton*>().size(), 4);
    DeviceContext device;
    window.setContext(&device);
    EXPECT_EQ(window.webView()->context(), &device) << "the page view acts for the same device";
    // Hiding the title bar hides the title panel, and showing it brings the panel back.
    window.setTitleBarVisible(false);
    EXPECT_TRUE(window.titlePanel()->isHidden());
    window.setTitleBarVisible(true);
    EXPECT_FALSE(window.titlePanel()->isHidden());

    // The window's style sheet: the three window buttons on a light grey field.
    for (QPushButton* button : {window.titlePanel()->btnMin(), window.titlePanel()->btnMax(),
                                window.titlePanel()->btnExit()}) {
        EXPECT_EQ(button->grab().toImage().pixelColor(2, 2), QColor("#F8F8F8"))
            << button->objectName().toStdString();
    }

    // With the flag set, a new window puts the developer-tools button at index 3 and refresh at
    // index 4 of the title row, at a fixed 24 × 28.
    debugUi = QStringLiteral("1");
    WebWindow debug(QString(), QString(), nullptr);
    EXPECT_FALSE(debug.titlePanel()->btnRefresh()->isHidden());
    ASSERT_NE(debug.devToolsButton(), nullptr);
    auto* row = debug.titlePanel()->findChild<QHBoxLayout*>("horizontalLayout");
    EXPECT_EQ(row->indexOf(debug.devToolsButton()), 3);
    EXPECT_EQ(row->indexOf(debug.titlePanel()->btnRefresh()), 4);
    EXPECT_EQ(debug.devToolsButton()->minimumSize(), QSize(24, 28));
    EXPECT_EQ(debug.devToolsButton()->maximumSize(), QSize(24, 28));
    debugUi = savedDebugUi;
}

TEST_F(WebWindowTest, ALeftDoubleClickOnTheTitleTogglesWithTheMatchingGlyph) {
    WebWindow window(QString(), QString(), nullptr);
    QPushButton* max = window.titlePanel()->btnMax();
    // The max button's glyph and its pixel size are checked together. The size starts at 16 and is
    // 18 after any toggle.
    const auto glyph = [max] { return std::make_pair(max->text(), max->font().pixelSize()); };
    const auto start = glyph();
    EXPECT_EQ(start, std::make_pair(QString(QChar(0xE64C)), 16));

    // A right double-click leaves both the window state and the glyph unchanged.
    doubleClick(window.titlePanel(), Qt::RightButton);
    EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(glyph(), start);

    doubleClick(window.titlePanel(), Qt::LeftButton);
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(glyph(), std::make_pair(QString(QChar(0xE600)), 18));

    doubleClick(window.titlePanel(), Qt::LeftButton);
    EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(glyph(), std::make_pair(QString(QChar(0xE64C)), 18));

    // resetMaxButtonIcon sets the unmaximized glyph at size 18, whatever title_Max_clicked did
    // just before.
    window.title_Max_clicked();
    window.resetMaxButtonIcon();
    EXPECT_EQ(glyph(), std::make_pair(QString(QChar(0xE64C)), 18));
}

TEST_F(WebWindowTest, CloseHidesAndThePageSurvives) {
    WebWindow window(QString(), QString(), nullptr);
    ASSERT_TRUE(open(window, page("webwindow-close.html")));
    window.runJs(QStringLiteral("window.kept = 42;"));
    // Makes sure window.kept is set before the window is closed.
    ASSERT_TRUE(drain(window));
    // close() returns false and only hides, so the page and its script state live on.
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.isVisible());
    window.show();
    EXPECT_EQ(evaluate(window, QStringLiteral("window.kept")).toInt(), 42);

    // The close button hides as well.
    window.titlePanel()->btnExit()->click();
    EXPECT_FALSE(window.isVisible());
}

// Refresh reloads url(), the last address given through navigateToUrl. An empty address there
// changes nothing, and a navigation started inside the page moves the view but not url().
TEST_F(WebWindowTest, RefreshReturnsToTheLastAddressTheProgramSet) {
    WebWindow window(QString(), QString(), nullptr);
    window.show();
    window.titlePanel()->btnRefresh()->click(); // no address yet: nothing
    EXPECT_TRUE(window.url().isEmpty());
    EXPECT_TRUE(window.webView()->url().isEmpty());

    const QString first = page("webwindow-first.html");
    const QString second = page("webwindow-second.html");
    ASSERT_TRUE(open(window, first));
    // An empty address keeps both the stored address and the loaded page.
    window.navigateToUrl(QString());
    EXPECT_EQ(window.url(), first);
    EXPECT_EQ(window.webView()->url(), first);

    ASSERT_TRUE(loadEndAfter(
        window, [&] { window.runJs(QStringLiteral("location.href = '%1';").arg(second)); }));
    EXPECT_EQ(window.webView()->url(), second);
    EXPECT_EQ(window.url(), first) << "a link followed in the page is not the program's";

    ASSERT_TRUE(loadEndAfter(window, [&] { window.titlePanel()->btnRefresh()->click(); }));
    EXPECT_EQ(window.webView()->url(), first);
}

// jsTypes picks the features. customjs enables queued messages to window.SEBR.setMessage, and
// xWebJsx enables filling aiInput and clicking aiPostButton. The other two values enable neither,
// and then every call returns false.
TEST_F(WebWindowTest, ScriptTypesEnableTheCustomMessagesAndTheInputOperations) {
    struct Case {
        const char* jsTypes;
        bool custom;
        bool input;
    };
    const Case cases[] = {
        {"customjs", true, false},
        {"xWebJsx", false, true},
        {"TypingEnter", false, false},
        {"", false, false},
    };
    const QString url = page("webwindow-scripts.html");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jsTypes);
        WebWindow window(QString(), QLatin1String(c.jsTypes), nullptr);
        ASSERT_TRUE(open(window, url));
        // The two parts are queued. The first send delivers them as one message equal to tricky,
        // and the second sends an empty message because the queue was emptied.
        EXPECT_EQ(window.queueCustomMessage(QStringLiteral("it's a \\ back")), c.custom);
        EXPECT_EQ(window.queueCustomMessage(QStringLiteral("'slash\nnext line")), c.custom);
        EXPECT_EQ(window.sendCustomMessage(), c.custom);
        EXPECT_EQ(window.sendCustomMessage(), c.custom) << "the queue was emptied";
        EXPECT_EQ(window.webjs_setString(tricky), c.input);
        EXPECT_EQ(window.webjs_submit(), c.input);
        // Waits for every handed-over script before reading page state.
        ASSERT_TRUE(drain(window));

        // Each delivered message arrives as an object with the text and isSend true.
        QVariantList expected;
        if (c.custom) {
            expected << QVariantMap{{"message", tricky}, {"isSend", true}}
                     << QVariantMap{{"message", QString()}, {"isSend", true}};
        }
        EXPECT_EQ(evaluate(window, QStringLiteral("window.messages")).toList(), expected);
        EXPECT_EQ(
            evaluate(window, QStringLiteral("document.getElementById('aiInput').value")).toString(),
            c.input ? tricky : QString());
        // webjs_submit presses the post button once, which raises window.clicks to 1.
        EXPECT_EQ(evaluate(window, QStringLiteral("window.clicks || 0")).toInt(), c.input ? 1 : 0);
    }
}

TEST_F(WebWindowTest, TheTokenGoesToTheProgramsOwnPagesOnly) {
    DeviceContext device;
    // A random token, so finding it in storage or in the log cannot be a coincidence.
    device.setToken(QStringLiteral("tok-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    testhttp::RecordingHttpServer outside;
    // Serves a plain HTML page from a different origin than the local files.
    outside.setHandler([](const testhttp::RecordedRequest&) {
        auto reply = testhttp::ScriptedReply::text("<html><body>outside</body></html>");
        reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
        return reply;
    });
    struct Case {
        QString url;
        bool gets;
    };
    const Case cases[] = {
        {page("webwindow-token.html"), true},
        {outside.url(QStringLiteral("/chat")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        WebWindow window(QString(), QString(), &device);
        ASSERT_TRUE(open(window, c.url));
        ASSERT_TRUE(drain(window));
        // The stored item equals the token only on the local page.
        EXPECT_EQ(
            evaluate(window, QStringLiteral("localStorage.getItem('PELORIN_TOKEN')")).toString() ==
                device.token(),
            c.gets);
    }
    // The storage write is logged once in total, by key only; the token value itself never appears
    // in the log.
    EXPECT_EQ(LogCapture::instance().matching("setStorage: \"PELORIN_TOKEN\"").size(), 1);
    EXPECT_TRUE(LogCapture::instance().matching(device.token()).isEmpty());

    // Without a token, and with a device gone since the window was made: the error line, and
    // the retired context is not read.
    const QString failed = QStringLiteral("Failed to set cef token: token doesn't exists!");
    auto* gone = new DeviceContext;
    gone->setToken(device.token());
    WebWindow orphan(QString(), QString(), gone);
    RunEnv::retireContext(gone);
    WebWindow none(QString(), QString(), nullptr);
    // Cleared after the windows are built so only lines from the two loads are counted.
    LogCapture::instance().clear();
    for (WebWindow* window : {&orphan, &none}) {
        ASSERT_TRUE(open(*window, page("webwindow-token.html")));
    }
    // One error line per window: the retired context and the missing one are treated alike.
    EXPECT_EQ(LogCapture::instance().matching(failed, QsLogging::ErrorLevel).size(), 2);
}

// The window calls setLang about half a second after loadEnd and passes the language configured at
// that moment, not at load time.
TEST_F(WebWindowTest, TheLanguageComesHalfASecondAfterTheLoadAsItIsThen) {
    QString& language = Configurations::get()->appConfig.language;
    const QString saved = language;
    language = QStringLiteral("zh-CN");
    WebWindow window(QString(), QString(), nullptr);
    // Connected after the window's own handler: the language changes just after its load end.
    QObject::connect(window.webView(), &QCefView::loadEnd, [&] { language = "en-US"; });
    ASSERT_TRUE(open(window, page("webwindow-lang.html")));
    ASSERT_TRUE(webtest::waitForScript(*window.webView(), QStringLiteral("window.lang")));
    EXPECT_EQ(evaluate(window, QStringLiteral("window.lang")).toString(), "en-US");
    // setLang ran at least 450 ms after the page's own load event.
    EXPECT_GE(evaluate(window, QStringLiteral("window.langAt - window.loadedAt")).toDouble(),
              450.0);
    // The setLang call is logged exactly once.
    EXPECT_EQ(LogCapture::instance().matching("WebWindow::onLoadEnd, setLang:").size(), 1);
    language = saved;
}

} // namespace
