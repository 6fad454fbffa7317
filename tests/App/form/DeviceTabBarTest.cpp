#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceServices.h"
#include "device/ProductInfo.h"
#include "form/WebMainWindow.h"
#include "form/dialog/WebviewWidget.h"
#include "form/webview/WebViewFixture.h"
#include "qui/ZTabBar.h"
#include "qui/ZTabWidget.h"
#include "support/RecordingDesktop.h"
#include "support/TestSupport.h"
#include "util/AppHelper.h"

#include <QMouseEvent>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

const auto* const browserEnvironment =
    ::testing::AddGlobalTestEnvironment(new webtest::BrowserEnvironment);

DeviceTab tab(const QString& name, const QString& url) {
    DeviceTab t;
    t.tabName = name;
    t.url = url;
    t.tabId = QStringLiteral("ai");
    return t;
}

/// A main window showing a device's row: its page, a product tab hidden from the strip and
/// three more; the browser hand-over is recorded.
class TabBar : public ::testing::Test {
protected:
    void SetUp() override {
        webtest::setUpBrowser();
        Configurations::get()->appConfig.enableDebugUI.clear();
        for (const char* page :
             {"home.html", "back.html", "notone.html", "elsewhere.html", "barrier.html"})
            webtest::writePage(QString::fromLatin1(page), "<html><body>page</body></html>");
        window = std::make_unique<WebMainWindow>();
        DeviceTab home = tab("home", "./home.html");
        home.tabId.clear();
        DeviceTab hidden = tab("hidden", "./hidden.html");
        hidden.hidden = true;
        DeviceTab outside = tab("outside", "http://127.0.0.1:9/outside");
        outside.action = "1";
        DeviceTab notOne = tab("not one", "./notone.html");
        notOne.action = "01";
        DeviceTab back = tab("back", "./back.html");
        back.clickBackToHome = true;
        DeviceTab fileTab = tab("file", "file:///etc/passwd");
        fileTab.action = "1";
        product.tabs = {home, hidden, outside, notOne, back, fileTab};
        context.productInfo = &product;
        window->removeAllTabs();
        // The hidden tab shifts the strip against the product's list.
        window->addTabs(&context);
        RunEnv::setCurrentDevice(&context);
        window->show();
        ASSERT_TRUE(testsupport::waitUntil([&] { return window->isVisible(); }));
        bar = static_cast<ZTabWidget*>(window->webTabWidget())->zTabBar();
        ASSERT_EQ(bar->count(), 5);
    }
    void TearDown() override {
        RunEnv::setCurrentDevice(nullptr);
        window.reset();
        context.productInfo = nullptr;
    }
    void press(int index) {
        const QPoint at = bar->tabRect(index).center();
        QMouseEvent down(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &up);
    }
    int index(const QString& text) const {
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == text)
                return i;
        return -1;
    }

    /// The desktop's browser hand-over, recorded.
    testsupport::RecordingLauncher launcher;
    ProductInfo product;
    DeviceContext context;
    std::unique_ptr<WebMainWindow> window;
    ZTabBar* bar = nullptr;
};

TEST_F(TabBar, AnOutsideTabOpensTheBrowserAndTheShownTabStays) {
    const int shown = window->webTabWidget()->currentIndex();
    press(index("outside"));
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened[0], "http://127.0.0.1:9/outside");
    EXPECT_EQ(bar->currentIndex(), shown);
    EXPECT_EQ(window->webTabWidget()->currentIndex(), shown);
    EXPECT_TRUE(window->isInternalTab(index("not one")));
    EXPECT_FALSE(window->isInternalTab(index("outside")));

    // "01" is not "1": the tab switches, the pages follow the strip.
    press(index("not one"));
    EXPECT_EQ(bar->currentIndex(), index("not one"));
    EXPECT_EQ(window->webTabWidget()->currentIndex(), index("not one"));
    EXPECT_EQ(launcher.opened.size(), 1);

    // A file address is never handed to the desktop; the press is still taken.
    press(index("file"));
    EXPECT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(bar->currentIndex(), index("not one"));
}

TEST_F(TabBar, WithoutADeviceThePressesAreAPlainTabBars) {
    RunEnv::setCurrentDevice(nullptr);
    press(index("outside"));
    EXPECT_TRUE(launcher.opened.isEmpty());
    EXPECT_EQ(bar->currentIndex(), index("outside"));
    EXPECT_EQ(window->webTabWidget()->currentIndex(), index("outside"));
}

/// Counts the loads a view starts and navigates it, waiting until it shows the page.
struct Loads {
    explicit Loads(QCefView* view) : view(view) {
        QObject::connect(view->webView()->page(), &QWebEnginePage::loadStarted,
                         [this] { ++started; });
        QObject::connect(view->webView()->page(), &QWebEnginePage::loadFinished,
                         [this] { ++finished; });
    }
    /// The page shows the file and every load seen starting has ended (the first load of a
    /// device's page may have started before this counter).
    bool showing(const QString& file) const {
        return testsupport::waitUntil(
            [&] { return QUrl(view->url()).fileName() == file && finished >= started; }, 20000);
    }
    bool go(const QString& file) {
        view->navigateToUrl(
            webtest::fileUrl(AppHelper::instance()->GetAppDataPath() + "/assets/html/" + file));
        return showing(file);
    }
    QCefView* view;
    int started = 0;
    int finished = 0;
};

TEST_F(TabBar, ASecondClickOnABackToHomeTabLoadsItsStartPage) {
    const int back = index("back");
    auto* view = qobject_cast<WebviewWidget*>(window->webViewAt(back));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->tab().clickBackToHome); // the view's own record
    Loads loads(view);
    ASSERT_TRUE(loads.showing("back.html"));
    ASSERT_TRUE(loads.go("elsewhere.html"));

    // Selecting the tab reloads nothing: the only load after the press is the barrier's.
    const int before = loads.started;
    press(back);
    EXPECT_EQ(window->webTabWidget()->currentIndex(), back);
    ASSERT_TRUE(loads.go("barrier.html"));
    EXPECT_EQ(loads.started, before + 1);

    press(back); // the shown tab again: back to its start page
    EXPECT_TRUE(loads.showing("back.html"));

    // A tab without the flag is never reloaded by a second click.
    const int notOne = index("not one");
    Loads other(window->webViewAt(notOne));
    ASSERT_TRUE(other.showing("notone.html"));
    const int otherBefore = other.started;
    press(notOne);
    press(notOne);
    ASSERT_TRUE(other.go("barrier.html"));
    EXPECT_EQ(other.started, otherBefore + 1);
}

} // namespace
