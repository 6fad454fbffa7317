/*
 * Tests TabStrip, which builds device tabs into a ZTabWidget through injected hooks: makePage
 * creates each WebviewWidget, wirePage ties it to its device context, and fitScreen fits the
 * window to a screen. The fixture records every hook call and makes each view load only when
 * shown, so no browser starts. A model-7 mouse with two product tabs is the current device. The
 * tests cover a strip without pages, adding and removing tabs, the no-device page, recommended and
 * saved tabs, clicks that send a tab home, and tabs opened in the browser.
 */
#include "form/TabStrip.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceServices.h"
#include "device/ProductInfo.h"
#include "device/mouse/common/MouseSetting.h"
#include "form/TabRecords.h"
#include "form/WebMainWindow.h"
#include "form/dialog/WebviewWidget.h"
#include "qui/ZTabBar.h"
#include "qui/ZTabWidget.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QMouseEvent>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

namespace {

using tabtest::tab;

/// A strip over a pages widget of its own, whose page factory makes views that never start a
/// browser and records what it is asked; a mouse of model 7 is the current device.
class TabStripTest : public ::testing::Test {
protected:
    // enableDebugUI is a global that addDebugTabs reads, so it is cleared before each test.
    void SetUp() override {
        Configurations::get()->appConfig.enableDebugUI.clear();
        TabStrip::Hooks hooks;
        hooks.makePage = [this](const QString& address, const QCefSetting& setting,
                                const DeviceTab& t) {
            made << address;
            // The strip's own choice is recorded before the copy overrides it.
            loadWhenShown << setting.loadWhenShown();
            // The view always gets a setting that loads only when shown, whatever the strip asked
            // for.
            QCefSetting quiet = setting;
            quiet.setLoadWhenShown(true);
            return new WebviewWidget(address, &quiet, t, nullptr);
        };
        hooks.wirePage = [this](WebviewWidget* view, DeviceContext* c) {
            wired << view;
            wiredContexts << c;
        };
        hooks.fitScreen = [this](QScreen* screen) { fitted << screen; };
        // The strip updates count, which the tests read after adding tabs; the hooks are moved in,
        // so they are set up before this call.
        strip = std::make_unique<TabStrip>(std::move(hooks), &owner, count, multiCode);

        tabtest::makeMouse(context, product, setting);
        product.tabs = {tab("home", "http://127.0.0.1:9/home"),
                        tab("ai", "http://127.0.0.1:9/ai", "ai")};
        RunEnv::setCurrentDevice(&context);
    }
    // The current device is cleared before the strip goes. setting and productInfo point at
    // fixture members, so they are nulled before the members are destroyed.
    void TearDown() override {
        RunEnv::setCurrentDevice(nullptr);
        strip.reset();
        context.setting = nullptr;
        context.productInfo = nullptr;
    }
    // Reads the captions from the tab bar itself rather than from the pages widget.
    QStringList texts() const {
        QStringList result;
        for (int i = 0; i < pages.zTabBar()->count(); ++i)
            result << pages.zTabBar()->tabText(i);
        return result;
    }

    QObject owner;
    ZTabWidget pages;
    int count = 0;
    QVector<WebviewWidget*> multiCode;
    QStringList made;
    QVector<bool> loadWhenShown;
    QVector<WebviewWidget*> wired;
    QVector<DeviceContext*> wiredContexts;
    QVector<QScreen*> fitted;
    std::unique_ptr<TabStrip> strip;

    ProductInfo product;
    MouseSetting setting;
    DeviceContext context;
};

// Before setPages, addWebTab returns false without calling the factory, and no bar or view exists.
// Saving and reading tab settings still work through the context alone.
TEST_F(TabStripTest, WithoutPagesNoTabIsMadeButTheSettingsStillServe) {
    EXPECT_FALSE(strip->addWebTab(&context, 0, tab("home", "http://127.0.0.1:9/home"), 1));
    EXPECT_TRUE(made.isEmpty());
    EXPECT_EQ(strip->tabBar(), nullptr);
    EXPECT_EQ(strip->viewAt(0), nullptr);

    strip->saveTabSettings(&context, {tab("kept", "./kept.html", "ai")});
    const QVector<DeviceTab> read = strip->readTabSettings(&context);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].url, "./kept.html");
}

// The first tab is captioned with the product's displayName rather than its tabName "home". count
// becomes 2, each view is wired to the context, the tab types are 1 then 0, and deviceView is the
// first view. removeAllTabs empties the pages and types and clears deviceView.
TEST_F(TabStripTest, TheFactoryMakesEachPageWhichIsWiredAndShownInTheStrip) {
    strip->setPages(&pages);
    strip->addTabs(&context);
    EXPECT_EQ(texts(), (QStringList{"Vela Mouse", "ai"}));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(made, (QStringList{"http://127.0.0.1:9/home", "http://127.0.0.1:9/ai"}));
    // A device's pages load at once; a tab of no device when first shown.
    EXPECT_EQ(loadWhenShown, (QVector<bool>{false, false}));
    ASSERT_EQ(wired.size(), 2);
    EXPECT_EQ(wired[0], strip->viewAt(0));
    EXPECT_EQ(wired[1], strip->viewAt(1));
    EXPECT_EQ(wiredContexts, (QVector<DeviceContext*>{&context, &context}));
    EXPECT_EQ(pages.zTabBar()->tabTypes(), (QVector<int>{1, 0}));
    EXPECT_EQ(pages.zTabBar()->tabContexts(), (QVector<DeviceContext*>{&context, &context}));
    EXPECT_EQ(RunEnv::deviceView.data(), strip->viewAt(0));

    // The window is fitted to the screen under the cursor once the row is there.
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    // fitScreen is not called inside addTabs, so the test waits for one call and expects the
    // primary screen.
    EXPECT_TRUE(testsupport::waitUntil([&] { return fitted.size() == 1; }));
    EXPECT_EQ(fitted.value(0), QGuiApplication::primaryScreen());

    strip->removeAllTabs();
    EXPECT_EQ(pages.count(), 0);
    EXPECT_TRUE(pages.zTabBar()->tabTypes().isEmpty());
    EXPECT_EQ(RunEnv::deviceView.data(), nullptr);
}

// Debug tabs are added only while the debug word is set, and the word is cleared straight after.
// showNoDevicePage then inserts a page at index 0 and makes it current in both the widget and the
// bar. That page has type 1, no context, loads when shown and is wired with a null context.
TEST_F(TabStripTest, TheNoDevicePageComesInFrontAndIsShown) {
    strip->setPages(&pages);
    Configurations::get()->appConfig.enableDebugUI = QLatin1String(WebMainWindow::DebugModeWord);
    strip->addDebugTabs();
    Configurations::get()->appConfig.enableDebugUI.clear();
    const int debugTabs = pages.count();
    EXPECT_GE(debugTabs, 2);
    EXPECT_EQ(pages.zTabBar()->tabText(debugTabs - 1), "C++接口测试");
    strip->showNoDevicePage();
    ASSERT_EQ(pages.count(), debugTabs + 1);
    EXPECT_EQ(pages.currentIndex(), 0);
    EXPECT_EQ(pages.zTabBar()->currentIndex(), 0);
    EXPECT_EQ(pages.zTabBar()->tabTypes().value(0), 1);
    EXPECT_EQ(pages.zTabBar()->tabContexts().value(0), nullptr);
    EXPECT_EQ(pages.tabText(0), pages.zTabBar()->tabText(0));
    EXPECT_TRUE(loadWhenShown.last());
    EXPECT_EQ(wiredContexts.last(), nullptr);
}

// The second entry's URL is that of the existing "ai" tab, so only "X" is added, after the device
// tabs. count stays 2 and only "X" is saved. After reload hides the overlay and rebuilds, "X"
// comes back as a saved tab and count becomes 3.
TEST_F(TabStripTest, RecommendedTabsAreAddedAtTheCountAndSaved) {
    strip->setPages(&pages);
    strip->addTabs(&context);
    const QJsonObject reply{
        {"datas",
         QJsonArray{QJsonObject{{"tabName", "X"}, {"tabUrl", "http://127.0.0.1:9/x"}},
                    QJsonObject{{"tabName", "dup"}, {"tabUrl", "http://127.0.0.1:9/ai"}}}}};
    strip->addRecommendTabs(reply);
    EXPECT_EQ(texts(), (QStringList{"Vela Mouse", "ai", "X"}));
    EXPECT_EQ(count, 2);
    const QVector<DeviceTab> saved = strip->readTabSettings(&context);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].url, "http://127.0.0.1:9/x");

    // A rebuild hides the overlay and shows the saved tab as a saved tab.
    QWidget overlay;
    overlay.show();
    strip->reload(&overlay);
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(texts(), (QStringList{"Vela Mouse", "ai", "X"}));
    EXPECT_EQ(count, 3);
}

// Only the "ai" tab has clickBackToHome. Clicking tab 0 leaves ai's URL, and clicking tab 1 loads
// its configured URL again. The home tab has no flag, so clicking it while shown keeps the URL it
// navigated to.
TEST_F(TabStripTest, TheCurrentTabFollowsTheStripAndAClickCanSendItHome) {
    product.tabs[1].clickBackToHome = true;
    strip->setPages(&pages);
    strip->addTabs(&context);
    strip->showTab(1);
    EXPECT_EQ(pages.currentIndex(), 1);

    WebviewWidget* ai = strip->viewAt(1);
    ai->navigateToUrl("http://127.0.0.1:9/elsewhere");
    strip->click(0);
    EXPECT_EQ(ai->url(), "http://127.0.0.1:9/elsewhere");
    strip->click(1);
    EXPECT_EQ(ai->url(), "http://127.0.0.1:9/ai");

    WebviewWidget* home = strip->viewAt(0);
    home->navigateToUrl("http://127.0.0.1:9/elsewhere");
    strip->showTab(0);
    strip->click(0);
    EXPECT_EQ(home->url(), "http://127.0.0.1:9/elsewhere");
}

// The "ai" tab has action "1", so a press on it returns true and goes to openInBrowser instead of
// the tab. A press on the home tab returns false, and so does a press on "ai" once there is no
// current device. DeviceServices is a singleton, so its previous openInBrowser is put back.
TEST_F(TabStripTest, ThePressOnAnOutsideTabOpensTheBrowserInstead) {
    product.tabs[1].action = "1";
    strip->setPages(&pages);
    strip->addTabs(&context);
    QStringList opened;
    DeviceServices& services = DeviceServices::instance();
    const DeviceServices::BrowserOpen previous = services.openInBrowser;
    services.openInBrowser = [&](const QUrl& url) {
        opened << url.toString();
        return true;
    };
    TabFilter filter(*strip);
    ZTabBar* bar = pages.zTabBar();
    // Builds a left-button press at the centre of the tab and hands it straight to the filter,
    // with no event loop involved.
    const auto press = [&](int index) {
        QMouseEvent down(QEvent::MouseButtonPress, bar->tabRect(index).center(), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        return filter.eventFilter(bar, &down);
    };
    EXPECT_TRUE(press(1));
    EXPECT_FALSE(press(0));
    RunEnv::setCurrentDevice(nullptr);
    EXPECT_FALSE(press(1));
    services.openInBrowser = previous;
    EXPECT_EQ(opened, QStringList{"http://127.0.0.1:9/ai"});
}

} // namespace
