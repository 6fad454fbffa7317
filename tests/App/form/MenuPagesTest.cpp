/*
 * Drives a hidden WebMainWindow through its menu slots and checks the page windows they open: one
 * kept settings window that serves several routes of the common page, separate search and privacy
 * windows, the AI dialog, and the refresh of a tab. Each test starts with the fixture's device as
 * the current device, holding a single home tab. Each test ends by clearing that device, dropping
 * the window and flushing deferred deletions. The expected sizes and positions hold only for a
 * 1920 x 1040 available area, which SetUp asserts first.
 */
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "form/WebMainWindow.h"
#include "form/dialog/WebWindow.h"
#include "form/webview/CefViewWidget.h"
#include "form/webview/WebViewFixture.h"
#include "startup/StartupSequence.h"
#include "support/TestSupport.h"
#include "util/AppHelper.h"

#include <QAction>
#include <QScreen>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// Runs on an X server whose one screen has an available area of 1920 x 1040.

namespace {

// Registered during static initialisation, so the browser is set up once before any test of this
// binary runs; the pointer is kept only to force the call, and gtest owns the environment.
const auto* const browserEnvironment =
    ::testing::AddGlobalTestEnvironment(new webtest::BrowserEnvironment);

// Expected address of a route in the common page for the current device, so a window's url() can
// be compared whole; route "feedback" gives the page URL of "./common/index.html#/feedback".
QString commonPage(const QString& route) {
    return WebMainWindow::pageUrl(RunEnv::currentDevice, "./common/index.html#/" + route);
}

// Available area of the screen that AppHelper treats as current, the reference for every size and
// centre the tests expect.
QRect screenArea() {
    return AppHelper::getCurrentScreen()->availableGeometry();
}

/// A device with one tab, "./home.html", shown in a hidden main window.
class MenuPages : public ::testing::Test {
protected:
    void SetUp() override {
        Configurations::get()->appConfig.enableDebugUI.clear();
        webtest::writePage("home.html", "<html><body>home</body></html>");
        // Stops the test early on another screen size, where the fixed sizes and positions below
        // could not match.
        ASSERT_EQ(screenArea().size(), QSize(1920, 1040));
        window = std::make_unique<WebMainWindow>();
        DeviceTab home;
        home.tabName = "home";
        home.url = "./home.html";
        product.tabs = {home};
        // The product's collection names the route the tab-settings button opens, here "navTab".
        product.aiCollection = "navTab";
        context.productInfo = &product;
        window->addTabs(&context);
        // Made current only after the tabs exist, so menu slots that read RunEnv::currentDevice
        // find this context.
        RunEnv::setCurrentDevice(&context);
    }
    void TearDown() override {
        // The current device is cleared before the window goes, so nothing left refers to the
        // context.
        RunEnv::setCurrentDevice(nullptr);
        window.reset();
        // The privacy window goes by deleteLater: its page must not outlive the browser.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // productInfo points at the fixture's own product; it is reset so the context holds no
        // pointer to it.
        context.productInfo = nullptr;
    }
    /// Triggers a main-menu action that carries `key` as its data.
    void triggerMenu(const QString& key) {
        QAction action;
        action.setData(key);
        // Connected to a local action and triggered synchronously, the slot runs as a main-menu
        // entry would reach it; the action is destroyed only after the slot has returned.
        QObject::connect(&action, &QAction::triggered, window.get(), &WebMainWindow::onOpenMenu);
        action.trigger();
    }

    ProductInfo product;
    DeviceContext context;
    std::unique_ptr<WebMainWindow> window;
};

TEST_F(MenuPages, TheSettingsPagesShareOneKeptWindow) {
    EXPECT_EQ(window->settingsWindow, nullptr);
    window->onOpenSetting();
    WebWindow* settings = window->settingsWindow;
    ASSERT_NE(settings, nullptr);
    window->onOpenSetting();
    EXPECT_EQ(window->settingsWindow, settings);
    EXPECT_TRUE(settings->isVisible());
    // A fresh settings window has no JavaScript types registered and is bound to the current
    // device.
    EXPECT_TRUE(settings->jsTypes().isEmpty());
    EXPECT_EQ(settings->context(), &context);

    struct Case {
        const char* opening;
        std::function<void()> open;
        QString route;
        QString title;
    };
    // Each way in must reuse the same window, show it again after a hide and point it at its own
    // route and title; the keys rjsz, jszc, yjfk and ztxx go through onOpenMenu.
    const std::vector<Case> cases = {
        {"onOpenSetting", [&] { window->onOpenSetting(); }, "settings", "软件设置"},
        {"onOpenNimbetSetting", [&] { window->onOpenNimbetSetting(); }, "deviceSettings", "设置"},
        {"btnMenu_Add_clicked", [&] { window->btnMenu_Add_clicked(); }, "navTab", "标签设置"},
        {"rjsz", [&] { triggerMenu("rjsz"); }, "settings", "软件设置"},
        {"jszc", [&] { triggerMenu("jszc"); }, "service", "技术支持"},
        {"yjfk", [&] { triggerMenu("yjfk"); }, "feedback", "意见反馈"},
        {"ztxx", [&] { triggerMenu("ztxx"); }, "checkStatusList", "状态信息"},
    };
    for (const Case& c : cases) {
        settings->hide();
        c.open();
        EXPECT_EQ(window->settingsWindow, settings) << c.opening;
        EXPECT_TRUE(settings->isVisible()) << c.opening;
        EXPECT_EQ(settings->url(), commonPage(c.route)) << c.opening;
        EXPECT_EQ(settings->windowTitle(), c.title) << c.opening;
    }

    // The tab settings follow the product's collection; without a device there are none.
    product.aiCollection = "aiTabs";
    window->btnMenu_Add_clicked();
    EXPECT_EQ(settings->url(), commonPage("aiTabs"));
    // With no current device the button does nothing, so the hidden window stays hidden.
    RunEnv::setCurrentDevice(nullptr);
    settings->hide();
    window->btnMenu_Add_clicked();
    EXPECT_FALSE(settings->isVisible());

    // The kept window serves the device shown now, not the one it was made for.
    DeviceContext other;
    other.productInfo = &product;
    RunEnv::setCurrentDevice(&other);
    window->onOpenSetting();
    EXPECT_EQ(settings->context(), &other);
    RunEnv::setCurrentDevice(&context);
    // Reset before other goes out of scope at the end of the test.
    other.productInfo = nullptr;

    // A rebuilt tab row hides the settings window.
    window->reloadWebTab();
    EXPECT_FALSE(settings->isVisible());
}

// Detaching a context no kept window uses changes nothing; detaching the one they serve clears
// each window's context and the current device.
TEST_F(MenuPages, ADeviceThatLeavesIsTakenOutOfTheKeptWindows) {
    window->onOpenSetting();
    window->onOpenEverything();
    window->onOpenPrivacy();
    const std::vector<WebWindow*> kept = {window->settingsWindow, window->searchWindow,
                                          window->privacyWindow};
    DeviceContext other;
    window->detachDevice(&other);
    for (WebWindow* page : kept)
        EXPECT_EQ(page->context(), &context);
    window->detachDevice(&context);
    for (WebWindow* page : kept)
        EXPECT_EQ(page->context(), nullptr);
    EXPECT_EQ(RunEnv::currentDevice, nullptr);
}

// An unknown key and an empty key both create the settings window only once and leave it hidden; a
// known key afterwards shows it on its route.
TEST_F(MenuPages, AMenuKeyWithoutPageMakesTheWindowAndShowsNothing) {
    triggerMenu("nothing");
    WebWindow* settings = window->settingsWindow;
    ASSERT_NE(settings, nullptr);
    EXPECT_FALSE(settings->isVisible());
    triggerMenu(QString());
    EXPECT_EQ(window->settingsWindow, settings);
    EXPECT_FALSE(settings->isVisible());
    triggerMenu("yjfk");
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->url(), commonPage("feedback"));
}

TEST_F(MenuPages, APageWindowTakesHalfTheWidthAndMoreThanHalfTheHeightCentred) {
    struct Case {
        const char* opening;
        std::function<void()> open;
        std::function<WebWindow*()> shown;
    };
    const std::vector<Case> cases = {
        {"settings", [&] { window->onOpenSetting(); }, [&] { return window->settingsWindow; }},
        {"status", [&] { triggerMenu("ztxx"); }, [&] { return window->settingsWindow; }},
        {"search", [&] { window->onOpenEverything(); }, [&] { return window->searchWindow; }},
        {"privacy", [&] { window->onOpenPrivacy(); }, [&] { return window->privacyWindow; }},
    };
    for (const Case& c : cases) {
        c.open();
        WebWindow* page = c.shown();
        ASSERT_NE(page, nullptr) << c.opening;
        page->resize(300, 200); // reopening sizes it anew
        page->move(5, 5);
        c.open();
        EXPECT_TRUE(page->isVisible()) << c.opening;
        // On the 1920 x 1040 area the size is half the width and 55 percent of the height, 960 x
        // 572 (1040 * 0.55 = 572), placed centred: x = (1920 - 960) / 2 = 480, y = (1040 - 572) /
        // 2 = 234.
        EXPECT_EQ(page->size(), QSize(960, 572)) << c.opening;
        EXPECT_EQ(page->pos(), QPoint(480, 234)) << c.opening;
        page->hide();
    }
    window->showPageWindow(nullptr); // ignored
}

TEST_F(MenuPages, SearchAndPrivacyAreFramelessWithoutTitleBarAndOnlyPrivacyIsModal) {
    window->onOpenEverything();
    WebWindow* search = window->searchWindow;
    ASSERT_NE(search, nullptr);
    window->onOpenPrivacy();
    WebWindow* privacy = window->privacyWindow;
    ASSERT_NE(privacy, nullptr);
    window->onOpenEverything();
    window->onOpenPrivacy();
    EXPECT_EQ(window->searchWindow, search);
    EXPECT_EQ(window->privacyWindow, privacy);
    // Search has its own window, distinct from the settings window.
    EXPECT_NE(search, window->settingsWindow);

    for (WebWindow* page : {search, privacy}) {
        EXPECT_TRUE(page->isVisible());
        EXPECT_EQ(page->windowType(), Qt::Window);
        EXPECT_TRUE(page->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(page->context(), &context);
    }
    EXPECT_EQ(search->url(), commonPage("superSearch"));
    EXPECT_EQ(search->windowTitle(), "超级搜索");
    EXPECT_EQ(search->windowModality(), Qt::NonModal);
    EXPECT_EQ(privacy->url(), commonPage("privacy"));
    EXPECT_EQ(privacy->windowTitle(), "隐私协议");
    EXPECT_EQ(privacy->windowModality(), Qt::ApplicationModal);

    // The privacy flow closes it; the window stays for the next opening.
    window->hidePrivacyWindow(true);
    EXPECT_FALSE(privacy->isVisible());
    window->onOpenPrivacy();
    EXPECT_EQ(window->privacyWindow, privacy);
    EXPECT_TRUE(privacy->isVisible());
}

TEST_F(MenuPages, AnAiDialogIsRestoredWhereItIsOrCentredAtItsOwnSize) {
    // A null dialog must be ignored.
    window->showGptDialog(nullptr, "http://127.0.0.1:9/ignored");

    // Shown, then minimised: restored in place.
    WebWindow shown(QString(), "WebJs", &context);
    shown.resize(400, 300);
    shown.move(100, 120);
    shown.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown.isVisible(); }));
    // Minimised after showing: the dialog must return to its normal state at the same position,
    // with the new address.
    shown.setWindowState(Qt::WindowMinimized);
    ASSERT_EQ(shown.windowState(), Qt::WindowMinimized);
    window->showGptDialog(&shown, "http://127.0.0.1:9/chat");
    EXPECT_EQ(shown.windowState(), Qt::WindowNoState);
    EXPECT_TRUE(shown.isVisible());
    EXPECT_EQ(shown.pos(), QPoint(100, 120));
    EXPECT_EQ(shown.url(), "http://127.0.0.1:9/chat");

    // Hidden: centred on the screen, its size kept. Device logic asks queued.
    StartupSequence::registerMetaTypes();
    WebWindow hidden(QString(), "WebJs", &context);
    hidden.resize(500, 300);
    hidden.move(3, 4);
    QMetaObject::invokeMethod(window.get(), "showGptDialog", Qt::QueuedConnection,
                              Q_ARG(WebWindow*, &hidden), Q_ARG(QString, "http://127.0.0.1:9/ask"));
    // The queued call runs only once the event loop turns, which waitUntil lets happen.
    ASSERT_TRUE(testsupport::waitUntil([&] { return hidden.isVisible(); }));
    EXPECT_EQ(hidden.size(), QSize(500, 300));
    // Hidden dialogs keep their own 500 x 300 size and are centred on the screen area.
    EXPECT_EQ(hidden.geometry().center(), screenArea().center());
    EXPECT_EQ(hidden.url(), "http://127.0.0.1:9/ask");
}

TEST_F(MenuPages, RefreshReloadsAPageAndLeavesTheErrorPageForTheTabsPath) {
    // Index 0 holds the only tab, home; selecting it loads its page, allowed up to 20 seconds.
    CefViewWidget* home = window->webViewAt(0);
    ASSERT_NE(home, nullptr);
    window->tabCurrentChanged(0);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return QUrl(home->url()).fileName() == "home.html"; }, 20000));
    const QString homeUrl = home->url();

    // Any other page reloads: what the page held is gone, the address stays.
    ASSERT_TRUE(webtest::waitForScript(*home, "document.body && (window.marker = 7) === 7"));
    window->refreshPage();
    EXPECT_TRUE(webtest::waitForScript(*home, "document.body && window.marker === undefined"));
    EXPECT_EQ(home->url(), homeUrl);

    // The error page, in any letter case, gives way to the tab's own page.
    home->navigateToUrl("http://qcefviewdoc/common/index.html#/ERROR");
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return CefViewWidget::isErrorPage(home->url()) &&
                   QUrl(home->url()).fragment().toLower() == "/error";
        },
        20000));
    // On the error page the refresh loads the tab's own home.html rather than the error page
    // again.
    window->refreshPage();
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return QUrl(home->url()).fileName() == "home.html"; }, 20000));
}

} // namespace
