/*
 * Builds the main window's device tab row for a model 7 mouse and checks it against the product's
 * tab list and the device's saved tab settings. The fixture makes that mouse the current device,
 * with a product of three tabs, the last of them hidden, and each test fills the row through
 * addTabs, addRecommendTabs or reloadWebTab. Saved settings are written into setting.mTab_info in
 * the JSON form storedTabs builds. Each check reads the bar's tab texts and, through
 * expectAligned, that the bar's count, type list and context list match the tab widget.
 */
#include "LangHelper.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"
#include "device/ProductInfo.h"
#include "device/mouse/common/MouseSetting.h"
#include "form/WebMainWindow.h"
#include "form/dialog/WebviewWidget.h"
#include "form/webview/WebViewFixture.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "qui/ZTabBar.h"
#include "qui/ZTabWidget.h"
#include "support/DeviceDoubles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Registered with gtest during static initialisation; the pointer is kept only so the call runs.
const auto* const browserEnvironment =
    ::testing::AddGlobalTestEnvironment(new webtest::BrowserEnvironment);

using testsupport::PlainLogic;

DeviceTab tab(const QString& name, const QString& url, const QString& tabId = QString()) {
    DeviceTab t;
    t.tabName = name;
    t.url = url;
    t.tabId = tabId;
    return t;
}

// Builds {"tabModel": model, "tabArr": [...]} from each tab's stored JSON, the form tests put into
// setting.mTab_info.
QString storedTabs(int model, const QVector<DeviceTab>& tabs) {
    QJsonArray array;
    for (const DeviceTab& t : tabs)
        array.append(t.toStoredJson());
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"tabModel", model}, {"tabArr", array}}).toJson());
}

/// A mouse of model 7 whose product shows a device page and an AI page, in a main window
/// whose start tabs are taken out first; the current device for the test.
class DeviceTabs : public ::testing::Test {
protected:
    void SetUp() override {
        Configurations::get()->appConfig.enableDebugUI.clear();
        window = std::make_unique<WebMainWindow>();
        // The window's start tabs are removed first, so the row holds only this device's tabs.
        window->removeAllTabs();
        context.device = new DeviceHardwareInfo;
        context.device->setModelCode(7);
        context.productInfo = &product;
        context.setting = &setting;
        context.logic = new PlainLogic(&context);
        product.displayName = "Vela Mouse";
        product.tabs = {tab("home", "./home.html"), tab("ai", "http://127.0.0.1:9/ai", "ai"),
                        tab("gone", "./gone.html", "ai")};
        // The hidden third tab never shows; no expected row contains "gone".
        product.tabs[2].hidden = true;
        RunEnv::setCurrentDevice(&context);
    }
    void TearDown() override {
        RunEnv::setCurrentDevice(nullptr);
        window.reset();
        context.setting = nullptr;
        context.productInfo = nullptr;
    }
    QStringList texts() const {
        QStringList result;
        ZTabBar* bar = bar_();
        for (int i = 0; i < bar->count(); ++i)
            result << bar->tabText(i);
        return result;
    }
    ZTabBar* bar_() const { return static_cast<ZTabWidget*>(window->webTabWidget())->zTabBar(); }
    // Every index of the tab widget needs a matching bar tab, type and context.
    void expectAligned() const {
        const int count = window->webTabWidget()->count();
        EXPECT_EQ(bar_()->count(), count);
        EXPECT_EQ(bar_()->tabTypes().size(), count);
        EXPECT_EQ(bar_()->tabContexts().size(), count);
    }

    ProductInfo product;
    MouseSetting setting;
    DeviceContext context;
    std::unique_ptr<WebMainWindow> window;
};

TEST_F(DeviceTabs, TheRowFollowsTheProductAndTheSavedSettings) {
    struct Case {
        const char* what;
        QString saved;
        QStringList expected;
    };
    DeviceTab savedAi = tab("AI saved", "http://127.0.0.1:9/ai", "ai");
    DeviceTab savedHidden = savedAi;
    savedHidden.hidden = true;
    DeviceTab extra = tab("extra", "./extra.html", "ai");
    // The first tab shows the product's display name. A saved tab with a product tab's address
    // replaces it under its saved name and goes last, and a hidden saved tab hides that product
    // tab. Another model's list, text that is not JSON and an empty list all leave the product
    // tabs alone.
    const Case cases[] = {
        {"product tabs only", QString(), {"Vela Mouse", "ai"}},
        {"saved same url goes last",
         storedTabs(7, {extra, savedAi}),
         {"Vela Mouse", "extra", "AI saved"}},
        {"saved hidden hides the product tab", storedTabs(7, {savedHidden}), {"Vela Mouse"}},
        {"another model's list is ignored", storedTabs(8, {extra}), {"Vela Mouse", "ai"}},
        {"not JSON", "{tabArr", {"Vela Mouse", "ai"}},
        {"empty list", storedTabs(7, {}), {"Vela Mouse", "ai"}},
    };
    for (const Case& c : cases) {
        window->removeAllTabs();
        setting.mTab_info = c.saved;
        window->addTabs(&context);
        EXPECT_EQ(texts(), c.expected) << c.what;
        EXPECT_EQ(window->tabCount, c.expected.size()) << c.what;
        // Only the first tab, the device page, has type 1; every later tab has type 0.
        EXPECT_EQ(bar_()->tabTypes().value(0), 1) << c.what;
        for (int i = 1; i < c.expected.size(); ++i)
            EXPECT_EQ(bar_()->tabTypes().value(i), 0) << c.what;
        EXPECT_EQ(RunEnv::deviceView.data(), window->webViewAt(0)) << c.what;
        EXPECT_EQ(bar_()->tabData(0).toString(), "./home.html") << c.what;
        expectAligned();
    }
}

TEST_F(DeviceTabs, TabsWithoutUrlAreNotMadeAndTheListsStayWithTheBar) {
    // A tab with no address inserted at index 1 makes no tab, and the row and the lists stay
    // aligned as if it were absent.
    product.tabs.insert(product.tabs.begin() + 1, tab("no url", QString(), "ai"));
    window->addTabs(&context);
    EXPECT_EQ(texts(), (QStringList{"Vela Mouse", "ai"}));
    EXPECT_EQ(window->tabCount, 2);
    expectAligned();
}

TEST_F(DeviceTabs, NamesOutputModeAndMultiCodeViews) {
    QTemporaryDir texts_;
    QFile file(texts_.path() + "/xx.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"i18n_tab": "Tab text", "plainKey": "Plain text"})");
    file.close();
    // Loads the "xx" texts from the temporary folder; the "none" load below leaves no texts for
    // the code that follows.
    LangHelper::loadLangJson(texts_.path() + "/", "xx");

    const struct {
        const char* code;
        bool saved;
        const char* name;
    } names[] = {
        {"i18n_tab_H5", true, "Tab text"}, {"i18n_tab_H5", false, "Tab text"},
        {"_H5", true, "stored"},           {"plainKey", true, "Plain text"},
        {"plainKey", false, "stored"},     {"unknown_H5", true, "stored"},
        {"i18n_tab_h5", false, "stored"},
    };
    for (const auto& n : names) {
        DeviceTab t = tab("stored", "./x.html");
        t.tabCode = n.code;
        WebMainWindow::applyTabName(t, n.saved);
        EXPECT_EQ(t.tabName, QString::fromUtf8(n.name)) << n.code << n.saved;
    }
    LangHelper::loadLangJson(texts_.path() + "/", "none");

    const struct {
        const char* filter;
        int before;
        int after;
    } modes[] = {{"1,2", 0, 1}, {"0,2", 1, 0}, {"1,2", 2, 2}, {"", 3, 3}};
    for (const auto& m : modes) {
        window->removeAllTabs();
        product.outModeFilter = m.filter;
        setting.asr_typingOutputMode = m.before;
        window->addTabs(&context);
        EXPECT_EQ(setting.asr_typingOutputMode, m.after) << m.filter << " " << m.before;
    }

    window->removeAllTabs();
    // Tab 1 counts through its mark, whose entry matches in mixed case, and tab 0 through its
    // encryptParam value; both views are listed in tab order and removeAllTabs empties the list.
    product.tabs[1].mark = "WebJs,mULTIcODE";
    product.tabs[0].encryptParam = "x-Stennar";
    window->addTabs(&context);
    ASSERT_EQ(window->multiCodeViews.size(), 2);
    EXPECT_EQ(window->multiCodeViews[0], window->webViewAt(0));
    EXPECT_EQ(window->multiCodeViews[1], window->webViewAt(1));
    window->removeAllTabs();
    EXPECT_TRUE(window->multiCodeViews.isEmpty());
}

TEST_F(DeviceTabs, RecommendedTabsGoInFrontOfEachOtherAndAreSavedOnce) {
    DeviceTab earlier = tab("earlier", "./earlier.html", "ai");
    setting.mTab_info = storedTabs(7, {earlier});
    window->addTabs(&context);
    ASSERT_EQ(texts(), (QStringList{"Vela Mouse", "ai", "earlier"}));
    // "dup" has the address of the saved "earlier" tab and is skipped. X and Y are each shown in
    // front of the one added before, so the row ends Y, X, while the settings save them in reply
    // order after "earlier" with tabId "ai".
    const QJsonObject reply{
        {"datas", QJsonArray{QJsonObject{{"tabName", "X"}, {"tabUrl", "http://127.0.0.1:9/x"}},
                             QJsonObject{{"tabName", "Y"}, {"tabUrl", "http://127.0.0.1:9/y"}},
                             QJsonObject{{"tabName", "dup"}, {"tabUrl", "./earlier.html"}}}}};
    window->addRecommendTabs(reply);
    EXPECT_EQ(texts(), (QStringList{"Vela Mouse", "ai", "earlier", "Y", "X"}));
    QStringList savedUrls;
    for (const DeviceTab& t : window->readTabSettings(&context))
        savedUrls << t.url;
    EXPECT_EQ(savedUrls,
              (QStringList{"./earlier.html", "http://127.0.0.1:9/x", "http://127.0.0.1:9/y"}));
    EXPECT_EQ(window->readTabSettings(&context).last().tabId, "ai");
    expectAligned();

    const QString stored = setting.mTab_info;
    // The same reply again adds no tab and leaves the stored text unchanged, and a "datas" that is
    // not an array is ignored.
    window->addRecommendTabs(reply);
    EXPECT_EQ(texts().size(), 5);
    EXPECT_EQ(setting.mTab_info, stored);
    window->addRecommendTabs(QJsonObject{{"datas", "not a list"}});
    EXPECT_EQ(texts().size(), 5);

    // A rebuild shows the saved recommendations as saved tabs.
    window->reloadWebTab();
    EXPECT_EQ(texts(), (QStringList{"Vela Mouse", "ai", "earlier", "X", "Y"}));
}

TEST_F(DeviceTabs, RebuildsReplaceTheRowWithoutLeavingViewsOrEntries) {
    window->addTabs(&context);
    const auto liveViews = [&] {
        // Runs the pending deferred deletes first, so views scheduled for deletion are not counted
        // as live.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window->findChildren<WebviewWidget*>().size();
    };
    const int views = liveViews();
    ASSERT_EQ(views, 2);
    for (int i = 0; i < 3; ++i) {
        // Queued calls check that rebuilds from the event loop keep two views, two aligned tabs
        // and the device view on the first page.
        QMetaObject::invokeMethod(window.get(), "reloadWebTab", Qt::QueuedConnection);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->webTabWidget()->count(), 2);
        expectAligned();
        EXPECT_EQ(liveViews(), views);
    }
    EXPECT_EQ(RunEnv::deviceView.data(), window->webViewAt(0));

    // Without a current device, or without its tabs, nothing is touched.
    RunEnv::setCurrentDevice(nullptr);
    window->reloadWebTab();
    EXPECT_EQ(window->webTabWidget()->count(), 2);
    RunEnv::setCurrentDevice(&context);
    product.tabs.clear();
    window->reloadWebTab();
    window->addTabs(&context);
    EXPECT_EQ(window->webTabWidget()->count(), 2);
    window->addTabs(nullptr);
    EXPECT_EQ(window->webTabWidget()->count(), 2);
}

} // namespace
