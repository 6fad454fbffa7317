/*
 * Tests how the main window handles a device's tabs: it brings the AI tab forward with or without
 * a new address, hands outside addresses to the desktop browser, loads a path into a tab by index,
 * goes back to the tab's page from an error page on refresh or on the page's own retry, and makes
 * hidden page windows through DeviceServices. Each fixture test builds a hidden WebMainWindow from
 * three device tabs, one of them hidden, and makes the context the current device. Page loads and
 * queued calls arrive asynchronously, so the tests poll with waitUntil and long timeouts.
 */
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceServices.h"
#include "device/KeyAction.h"
#include "device/ProductInfo.h"
#include "form/WebMainWindow.h"
#include "form/dialog/WebWindow.h"
#include "form/dialog/WebviewWidget.h"
#include "form/webview/WebViewFixture.h"
#include "qui/ZTabBar.h"
#include "qui/ZTabWidget.h"
#include "support/LoopbackPort.h"
#include "support/RecordingDesktop.h"
#include "support/TestSupport.h"
#include "util/AppHelper.h"

#include <QMap>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Registering at namespace scope has gtest set up the browser environment once for the whole test
// program, before any test here runs.
const auto* const browserEnvironment =
    ::testing::AddGlobalTestEnvironment(new webtest::BrowserEnvironment);

// Builds a DeviceTab with the three fields these tests use.
DeviceTab tab(const QString& name, const QString& url, const QString& tabId) {
    DeviceTab t;
    t.tabName = name;
    t.url = url;
    t.tabId = tabId;
    return t;
}

/// A device whose tabs are [home, hidden, ai] in a hidden main window, the no-device tab shown.
class AiViewSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        Configurations::get()->appConfig.enableDebugUI.clear();
        // Each page is written to a file and kept by name as a file URL, so tests can load real
        // local pages.
        for (const char* page : {"home.html", "ai.html", "chat.html", "ask.html"})
            pages[QString::fromLatin1(page)] = webtest::fileUrl(
                webtest::writePage(QString::fromLatin1(page), "<html><body>page</body></html>"));
        window = std::make_unique<WebMainWindow>();
        // The hidden tab's id is "ai" and the AI tab's id is "AI"; the assertions below expect the
        // hidden tab to get no view of its own.
        DeviceTab hidden = tab("hidden", "./hidden.html", "ai");
        hidden.hidden = true;
        DeviceTab ai = tab("ai", "./ai.html", "AI");
        ai.mark = "WebJs,TypingEnter";
        product.tabs = {tab("home", "./home.html", QString()), hidden, ai};
        context.productInfo = &product;
        context.selectedAction = &action;
        window->addTabs(&context);
        RunEnv::setCurrentDevice(&context);
        bar = static_cast<ZTabWidget*>(window->webTabWidget())->zTabBar();
        // The device's tabs go in front of the no-device tab, which its page set-up removes.
        ASSERT_EQ(window->webTabWidget()->count(), 3); // home, ai, no-device
        // Home sits at 0 and ai at 1, since the hidden tab takes no index; the no-device tab at 2
        // starts as the current one.
        aiIndex = 1;
        ASSERT_EQ(current(), 2);
    }
    void TearDown() override {
        // The current device is cleared before the window goes, and the context's pointers to
        // fixture members are dropped.
        RunEnv::setCurrentDevice(nullptr);
        window.reset();
        context.productInfo = nullptr;
        context.selectedAction = nullptr;
    }
    QMap<QString, QString> pages;
    int current() const { return window->webTabWidget()->currentIndex(); }

    /// The desktop's browser hand-over, recorded.
    testsupport::RecordingLauncher launcher;
    ProductInfo product;
    KeyAction action;
    DeviceContext context;
    std::unique_ptr<WebMainWindow> window;
    ZTabBar* bar = nullptr;
    int aiIndex = -1;
};

TEST_F(AiViewSwitch, TheAiTabComesToTheFrontWithOrWithoutANewAddress) {
    CefViewWidget* ai = window->webViewAt(aiIndex);
    // Invoked as a queued call, so the switch happens only once waitUntil spins the event loop.
    QMetaObject::invokeMethod(window.get(), "changeToAiView", Qt::QueuedConnection);
    ASSERT_TRUE(testsupport::waitUntil([&] { return current() == aiIndex; }));
    EXPECT_EQ(bar->currentIndex(), aiIndex);
    EXPECT_TRUE(window->isVisible());
    // No address: the tab shows its own page.
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return QUrl(ai->url()).fileName() == "ai.html"; }, 20000));
    // The selected action takes over the AI tab's mark.
    EXPECT_EQ(action.mark, "WebJs,TypingEnter");

    // Moving to the no-device tab first makes each switch below show up as a change of the current
    // index.
    window->tabCurrentChanged(2);
    window->changeToAiView(pages["chat.html"]);
    EXPECT_EQ(current(), aiIndex);
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return QUrl(ai->url()).fileName() == "chat.html"; }, 20000));

    window->tabCurrentChanged(2);
    // A path that matches no tab leaves the current tab in place; "./ai.html" matches the AI tab's
    // url and switches to it. None of these switches opens the browser.
    window->switchAIPage("./nowhere.html");
    EXPECT_EQ(current(), 2);
    window->switchAIPage("./ai.html");
    EXPECT_EQ(current(), aiIndex);
    EXPECT_EQ(bar->currentIndex(), aiIndex);
    EXPECT_TRUE(launcher.opened.isEmpty());
}

// An outside tab with action "1" is appended; changeToAiView hands that tab's address, not its own
// argument, to the launcher and hides the window.
TEST_F(AiViewSwitch, AnOutsideTabOpensTheBrowserAndLeavesTheWindow) {
    DeviceTab outside = tab("outside", "http://127.0.0.1:9/outside", "ai");
    outside.action = "1";
    DeviceTab local = tab("local", "file:///etc/passwd", "ai");
    local.action = "1";
    product.tabs.push_back(outside);
    window->changeToAiView("http://127.0.0.1:9/other");
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened[0], "http://127.0.0.1:9/outside");
    EXPECT_FALSE(window->isVisible());
    EXPECT_NE(current(), aiIndex);

    product.tabs.back() = local; // a file address never reaches the desktop
    window->changeToAiView();
    EXPECT_EQ(launcher.opened.size(), 1);
    EXPECT_FALSE(window->isVisible());
}

// Return values traced: -1 for an index outside 0..2, 1 when the path is empty (the tab is only
// shown and the title is ignored), and 0 when the path is loaded and the tab renamed.
TEST_F(AiViewSwitch, ChangeViewUrlShowsTheTabAndLoadsThePath) {
    window->tabCurrentChanged(2);
    EXPECT_EQ(window->changeViewUrl(-1, "./x.html", "x"), -1);
    EXPECT_EQ(window->changeViewUrl(3, "./x.html", "x"), -1);
    EXPECT_EQ(window->changeViewUrl(aiIndex, QString(), "ignored"), 1);
    EXPECT_EQ(current(), aiIndex);
    EXPECT_EQ(action.mark, "WebJs,TypingEnter");
    EXPECT_EQ(bar->tabText(aiIndex), "ai");

    const QString loading = "./common/index.html#/LoadingDevice";
    EXPECT_EQ(window->changeViewUrl(2, loading, "Loading"), 0);
    EXPECT_EQ(current(), 2);
    // The path is stored as tab data and the title is set on both the tab bar and the tab widget;
    // the view's address is pageUrl of the path, normalised by QUrl::fromUserInput.
    EXPECT_EQ(bar->tabData(2).toString(), loading);
    EXPECT_EQ(bar->tabText(2), "Loading");
    EXPECT_EQ(window->webTabWidget()->tabText(2), "Loading");
    EXPECT_EQ(window->webViewAt(2)->url(),
              QUrl::fromUserInput(WebMainWindow::pageUrl(&context, loading)).toString());
}

TEST_F(AiViewSwitch, TheScreenshotAskGoesToTheGivenTab) {
    // changeToTheAiView loads the given address into the tab at the given index and shows the
    // window.
    window->changeToTheAiView(0, pages["ask.html"]);
    EXPECT_EQ(current(), 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return QUrl(window->webViewAt(0)->url()).fileName() == "ask.html"; }, 20000));
    window->changeToTheAiView(7, "http://127.0.0.1:9/none"); // out of range: nothing changes
    EXPECT_EQ(current(), 0);
}

TEST_F(AiViewSwitch, RefreshReloadsOrLeavesTheErrorPageForTheTabsPath) {
    // The home view is driven to the error route; refreshPage must then load the tab's home.html
    // rather than reload the error page.
    window->tabCurrentChanged(0);
    CefViewWidget* home = window->webViewAt(0);
    home->navigateToUrl("HTTP://QCefViewDoc/common/index.html#/error");
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return CefViewWidget::isErrorPage(home->url()) &&
                   QUrl(home->url()).fragment() == "/error";
        },
        20000));
    window->refreshPage();
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return QUrl(home->url()).fileName() == "home.html"; }, 20000));
}

// The error page a failed load ends on names the UI language after its route, and its route may
// come in any letter case; a retry of it, by the title bar's Refresh or by the page's own Reload,
// goes back to the tab's page.
TEST_F(AiViewSwitch, TheErrorPageOfAFailedLoadGivesWayToTheTabsPageOnRefreshAndOnItsReload) {
    AppConfig& config = Configurations::get()->appConfig;
    const QString savedLanguage = config.language;
    // The window is registered as the application's main window and shown, so the view creates its
    // page and loads; the saved language is put back at the end.
    AppHelper::instance()->setMainWindow(window.get());
    window->tabCurrentChanged(0);
    // Shown, so that the tab's view makes its page and loads.
    window->show();
    CefViewWidget* home = window->webViewAt(0);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return QUrl(home->url()).fileName() == "home.html" && home->pageLoaded(); }, 20000));
    // In the cases with an empty errorPage, the view ends on the error page after a failed load.
    // The other cases load an error route directly, with the host and route in mixed letter case.
    const struct {
        const char* language;
        // Empty: a load from a port nobody listens on, until the view gives up on it.
        const char* errorPage;
        bool pageReload;
    } cases[] = {
        {"en", "", false},
        {"zh", "", false},
        {"en", "", true},
        {"zh", "", true},
        {"en", "http://QCefViewDoc/common/index.html#/error?lang=en", true},
        {"zh", "http://QCefViewDoc/common/index.html#/error?lang=zh", true},
        {"en", "http://QCefViewDoc/common/index.html#/ERROR?lang=en", false},
        {"zh", "http://qcefviewdoc/common/index.html#/Error", false},
    };
    for (const auto& c : cases) {
        const QString language = QLatin1String(c.language);
        SCOPED_TRACE(std::string(c.language) + (c.pageReload ? " reload " : " refresh ") +
                     c.errorPage);
        config.setLanguage(language);
        const QString errorPage = QLatin1String(c.errorPage);
        if (errorPage.isEmpty())
            home->navigateToUrl(QStringLiteral("http://127.0.0.1:%1/page.html")
                                    .arg(testsupport::freeLoopbackPort()));
        else
            home->navigateToUrl(errorPage);
        // After a failed load the page ends on "/error?lang=" plus the language just set; for a
        // given error page it ends on that address's own fragment.
        const QString ending = errorPage.isEmpty() ? QStringLiteral("/error?lang=") + language
                                                   : QUrl(errorPage).fragment();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return home->pageLoaded() && CefViewWidget::isErrorPage(home->url()) &&
                       home->url().endsWith(QLatin1Char('#') + ending);
            },
            60000))
            << home->url().toStdString();
        if (c.pageReload) {
            // The retry button can work only once the CefViewQuery bridge and the #retry element
            // exist, so the test waits for both before the click.
            ASSERT_TRUE(webtest::waitForScript(*home,
                                               "typeof window.CefViewQuery === 'function' && "
                                               "document.querySelector('#retry')"));
            webtest::evaluate(*home, "document.querySelector('#retry').click()");
        } else {
            window->refreshPage();
        }
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return QUrl(home->url()).fileName() == "home.html" && home->pageLoaded(); },
            20000))
            << home->url().toStdString();
    }
    config.setLanguage(savedLanguage);
    AppHelper::instance()->setMainWindow(nullptr);
}

// createPageWindow works only while a WebMainWindow exists. The page window it makes stays hidden,
// has the asked size, marks and context, and loads nothing yet; once the main window is gone, the
// same call returns null.
TEST(MainWindowPageWindows, TheWindowMakesHiddenPageWindowsOfTheAskedSizeAndMark) {
    Configurations::get()->appConfig.enableDebugUI.clear();
    DeviceContext context;
    {
        WebMainWindow window;
        ASSERT_TRUE(DeviceServices::instance().createPageWindow);
        std::unique_ptr<WebWindow> page(DeviceServices::instance().createPageWindow(
            "http://127.0.0.1:9/p", "WebJs", &context, QSize(640, 480)));
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->isVisible());
        EXPECT_EQ(page->size(), QSize(640, 480));
        EXPECT_EQ(page->jsTypes(), "WebJs");
        EXPECT_EQ(page->context(), &context);
        EXPECT_TRUE(page->url().isEmpty()); // no page loaded
    }
    // Without the window none is made.
    EXPECT_EQ(DeviceServices::instance().createPageWindow("x", "", &context, QSize(1, 1)), nullptr);
}

} // namespace
