// The pages of the mouse's key actions: preloaded hidden windows, the main window's AI view and
// the system browser, all reached from the GUI thread.

#include "DeviceTestSupport.h"
#include "LogicTestSupport.h"
#include "PartnerTestSupport.h"
#include "device/DeviceServices.h"
#include "device/mouse/common/MouseDevice.h"
#include "device/mouse/common/MouseSetting.h"
#include "form/dialog/WebWindow.h"
#include "support/MainWindowCalls.h"
#include "systems/DesktopLauncher.h"
#include "systems/UrlOpener.h"
#include "util/AppHelper.h"
#include "util/UpgradeHelper.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>

#include <memory>

#include <gtest/gtest.h>

using namespace devicetest;

namespace {

/// Runs what the mouse queued for the GUI thread.
void runQueuedCalls() {
    // Posted events are sent first so that slot calls queued for the GUI thread run even though no
    // event loop is running, and processEvents then handles whatever those calls posted in turn.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

/// Whether the browser's result line was logged with this answer.
bool lastOpenLogEndsWith(const char* answer) {
    // Every captured line containing "isOk:" is taken, but only the last one decides, so an
    // earlier open in the same run cannot answer for this one; an empty capture gives false.
    const QStringList lines = testsupport::LogCapture::instance().matching(QStringLiteral("isOk:"));
    return !lines.isEmpty() && lines.last().trimmed().endsWith(QLatin1String(answer));
}

/// The recorded windows go with the test.
struct OwningMaker : devicetest::RecordingMaker {
    // Windows that the device released with deleteLater become null QPointers once deferred
    // deletes run, so data() yields nullptr and the delete does nothing; the rest are deleted
    // here.
    ~OwningMaker() {
        for (const QPointer<WebWindow>& window : windows)
            delete window.data();
    }
};

/// A desktop that records the addresses handed to it instead of starting a browser.
class RecordingLauncher : public DesktopLauncher {
public:
    // The string form of each QUrl given to openUrl, in call order, so tests compare against
    // QUrl(expected).toString() rather than the raw text.
    QStringList launched;

    // Only openUrl reports success; every other desktop action fails, so a test that reached one
    // would not see a browser open.
    bool startDetached(const QString&, const QStringList&) override { return false; }
    bool openUrl(const QUrl& url) override {
        launched << url.toString();
        return true;
    }
    bool lockScreen(QString*) override { return false; }
    bool showDesktop(QString*) override { return false; }
};

/// A mouse with a product of its own, a recorder in the main window's place and recording services.
class MousePages : public ::testing::Test {
protected:
    // The setting and product are attached to the context before MouseDevice is built from it, and
    // the context's logic then points back at the new mouse.
    void SetUp() override {
        registerRequestTypes();
        partnertest::Logs::install();
        partnertest::writePartnerGroup(true);
        clock.install();
        context.reset(newContext(QStringLiteral("Acme-Mouse-22136-4660")));
        context->setting = &setting;
        context->productInfo = &product;
        mouse = std::make_unique<MouseDevice>(context.get());
        context->logic = mouse.get();
        // The lambda captures this and reads tabs at each call, so a test can change tabs right up
        // to the moment the queued switch runs.
        DeviceServices::instance().webTabCount = [this] { return tabs; };
        // The services' own browser opener, down to the desktop.
        previousLauncher = DesktopLauncher::setInstance(&opener);
        maker.install();
    }
    void TearDown() override {
        // Queued calls run while the recording launcher, the mouse and the main-window recorder
        // still exist; the steps after it undo SetUp in reverse, so the context never points at a
        // freed device.
        runQueuedCalls();
        DesktopLauncher::setInstance(previousLauncher);
        context->logic = nullptr;
        mouse.reset();
        context->setting = nullptr;
        context->productInfo = nullptr;
    }

    // Looks the action up by its key name in product.keyActions; tests then read its url and
    // window fields.
    KeyAction* action(const char* key) { return product.findKeyAction(QString::fromLatin1(key)); }

    // Members are destroyed in reverse order, so the guard declared first goes last, after every
    // object below it.
    ServicesGuard guard;
    TestClock clock;
    MouseSetting setting;
    ProductInfo product;
    std::unique_ptr<DeviceContext> context;
    std::unique_ptr<MouseDevice> mouse;
    testsupport::MainWindowCalls mainWindow{devicetest::mouseWindowSlots()};
    RecordingLauncher opener;
    DesktopLauncher* previousLauncher = nullptr;
    // Declared near the end, the maker is destroyed early, so its windows are deleted before the
    // mouse and the context they were made with.
    OwningMaker maker;
    // One web tab by default, enough for a click to switch to the AI view.
    int tabs = 1;
};

// Two preloadable actions with action "2" each get a hidden window; 80 percent of the 800 x 600
// offscreen screen is 640 x 480.
TEST_F(MousePages, PreloadGivesTwoHiddenWindowsOfEightyPercent) {
    product.keyActions = {{"searchClick", "2", "https://s.example.test/ai", "WebJs", "", nullptr},
                          {"translateClick", "2", "https://t.example.test/tr", "Tr", "", nullptr}};
    partnertest::Logs::clear();
    mouse->preloadPage();
    // One creation per preloadable action, in the order of keyActions.
    ASSERT_EQ(maker.calls.size(), 2);
    EXPECT_EQ(maker.calls[0].url, "https://s.example.test/ai");
    EXPECT_EQ(maker.calls[0].mark, "WebJs");
    EXPECT_EQ(maker.calls[1].url, "https://t.example.test/tr");
    EXPECT_EQ(maker.calls[1].mark, "Tr");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(maker.calls[i].context, context.get());
        // The offscreen screen is 800 x 600.
        EXPECT_EQ(maker.calls[i].size, QSize(640, 480));
        EXPECT_EQ(maker.windows[i]->size(), QSize(640, 480));
        EXPECT_FALSE(maker.windows[i]->isVisible());
        // Each key action keeps the window made for it.
        EXPECT_EQ(product.keyActions[i].window, maker.windows[i].data());
    }
    // Exactly one line of this form is logged for the pass, and it names the translate page.
    const QStringList preloaded =
        testsupport::LogCapture::instance().matching(QStringLiteral("预装载页面 - "));
    ASSERT_EQ(preloaded.size(), 1);
    EXPECT_TRUE(preloaded[0].contains("https://t.example.test/tr"));

    // Setting the pages up again replaces both windows and lets the earlier ones go.
    mouse->preloadPage();
    ASSERT_EQ(maker.calls.size(), 4);
    // The replaced windows are released with deleteLater, so deferred deletes are flushed before
    // their QPointers are checked for null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(maker.windows[0].isNull());
    EXPECT_TRUE(maker.windows[1].isNull());
    // The second pass made calls 2 and 3, and those windows now belong to the actions.
    EXPECT_EQ(product.keyActions[0].window, maker.windows[2].data());
    EXPECT_EQ(product.keyActions[1].window, maker.windows[3].data());
}

TEST_F(MousePages, OnlyPagesMarkedForPreloadGetAWindow) {
    // None of these preloads: an empty list, action "1", "2 " with a trailing space (so the match
    // is exact), and a key other than searchClick or translateClick.
    const std::vector<KeyAction> products[] = {
        {},
        {{"searchClick", "1", "https://s.example.test/", "", "", nullptr}},
        {{"translateClick", "2 ", "https://t.example.test/", "", "", nullptr}},
        {{"otherClick", "2", "https://o.example.test/", "", "", nullptr}},
    };
    for (const auto& actions : products) {
        product.keyActions = actions;
        mouse->preloadPage();
    }
    // Four preload passes, not one creation.
    EXPECT_TRUE(maker.calls.isEmpty());
}

TEST_F(MousePages, OnlyWebAndOwnPagesAreLoaded) {
    // Non-web schemes, an empty address and one without a scheme are all refused.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "",
                            "s.example.test/no-scheme"}) {
        SCOPED_TRACE(url);
        product.keyActions = {{"searchClick", "2", url, "", "", nullptr},
                              {"translateClick", "2", url, "", "", nullptr}};
        mouse->preloadPage();
        EXPECT_TRUE(maker.calls.isEmpty());
        // A refused page leaves the action without a window.
        EXPECT_EQ(action("searchClick")->window, nullptr);
    }
    // The scheme check ignores letter case, and the app's own page scheme is accepted alongside
    // https.
    product.keyActions = {{"searchClick", "2", "HTTPS://s.example.test/ai", "", "", nullptr},
                          {"translateClick", "2", "pelorin-page://app/tr.html", "", "", nullptr}};
    mouse->preloadPage();
    EXPECT_EQ(maker.calls.size(), 2);
}

TEST_F(MousePages, NoScreenUnderTheCursorPreloadsNothing) {
    product.keyActions = {{"searchClick", "2", "https://s.example.test/ai", "", "", nullptr}};
    const QPoint before = QCursor::pos();
    // Moves the cursor far outside the 800 x 600 screen so that no screen lies under it; platforms
    // that clamp the cursor skip the test.
    QCursor::setPos(5000, 5000);
    if (QGuiApplication::screenAt(QCursor::pos()) != nullptr) {
        QCursor::setPos(before);
        GTEST_SKIP() << "this platform keeps the cursor on a screen";
    }
    partnertest::Logs::clear();
    mouse->preloadPage();
    // The cursor goes back before any assertion, so a failure does not leave it moved for later
    // tests.
    QCursor::setPos(before);
    EXPECT_TRUE(maker.calls.isEmpty());
    // The failure to get a screen rect is logged and no window is made.
    EXPECT_TRUE(partnertest::Logs::contains("创建Preview Dialog的时候获取Rect失败"));
    EXPECT_EQ(action("searchClick")->window, nullptr);
}

TEST_F(MousePages, PartnerModelsAppendTheirParametersOnce) {
    const QString base = QStringLiteral("https://s.example.test/ai");
    const QString version = UpgradeHelper::instance()->currentVersion();
    // Model 15 puts this serial into its address, for example base becomes base plus
    // "?serialstring=SN0042&customer=omdu&product=plovexpro".
    context->device->serialNumber = QStringLiteral("SN0042");
    struct Case {
        int model;
        QString stored;
        bool signedPage;
    };
    const Case cases[] = {
        {50, base + "?type=mouse&v=" + version, true},
        {43, base + "?type=mouse&v=" + version, true},
        {15, base + "?serialstring=SN0042&customer=omdu&product=plovexpro", false},
        {49, base, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        context->device->model = c.model;
        product.keyActions = {{"searchClick", "2", base, "", "", nullptr}};
        maker.calls.clear();
        // Two passes show the parameters are appended only once: the second pass sees them already
        // in the stored address and adds nothing.
        mouse->preloadPage();
        mouse->preloadPage();
        EXPECT_EQ(action("searchClick")->url, c.stored);
        ASSERT_EQ(maker.calls.size(), 2);
        // The page loads the signed form; the stored address keeps the unsigned one.
        const QString loaded = c.signedPage ? mouse->signPartnerUrl(c.stored, false) : c.stored;
        EXPECT_EQ(maker.calls[0].url, loaded);
        EXPECT_EQ(maker.calls[1].url, loaded);
        if (c.signedPage) {
            // A signed address is the stored one followed by "&data=" and also carries "&cc=".
            EXPECT_TRUE(loaded.startsWith(c.stored + "&data=")) << loaded.toStdString();
            EXPECT_TRUE(loaded.contains("&cc="));
        }
    }
}

TEST_F(MousePages, KeyActionPageSwitchesToTheAiViewByItsRules) {
    struct Case {
        bool longPress;
        const char* extra;
        bool longPressAiToAiPage;
        int tabs;
        bool aiView;
    };
    // A long press switches only when the extra contains WINPOP, as in xWINPOPx, or
    // longPressAiToAiPage is set; zero web tabs block every switch.
    const Case cases[] = {
        {false, "", false, 1, true},  // a click always
        {false, "", false, 0, false}, // not without a web tab
        {true, "", false, 1, false},  // a long press only when asked for
        {true, "xWINPOPx", false, 1, true}, {true, "", true, 1, true},
        {true, "winPop", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("longPress ") + (c.longPress ? "1" : "0") + " extra " + c.extra);
        product.keyActions = {
            {"searchClick", "2", "https://s.example.test/", "", c.extra, nullptr}};
        product.longPressAiToAiPage = c.longPressAiToAiPage;
        tabs = c.tabs;
        mainWindow.clear();
        context->selectedAction = nullptr;
        mouse->openKeyActionPage(action("searchClick"), c.longPress);
        // The action is selected whether or not the view switches.
        EXPECT_EQ(context->selectedAction, action("searchClick"));
        // The tab count is read with the switch, on the GUI thread.
        tabs = c.tabs;
        runQueuedCalls();
        EXPECT_EQ(mainWindow.texts(), c.aiView ? QStringList{"changeToAiView()"} : QStringList{});
    }
    // Every main-window call ran on the recorder's own thread.
    EXPECT_FALSE(mainWindow.anyOffOwnThread());
    // Action "2" never reaches the browser.
    EXPECT_TRUE(opener.launched.isEmpty()) << "only an action of 1 opens the browser";
}

TEST_F(MousePages, BrowserActionsOpenWebAddressesOnly) {
    struct Case {
        int model;
        const char* url;
        bool longPress;
        bool opened;
    };
    // Action "1" opens http and https addresses; other schemes are refused with a log line and a
    // false result.
    const Case cases[] = {
        {0, "https://s.example.test/page", false, true},
        {0, "http://s.example.test/page", true, true},
        {49, "https://s.example.test/page", true, true}, // signed, with the long-press action
        {0, "file:///etc/passwd", false, false},
        {0, "javascript:alert(1)", false, false},
        {0, "ssh://s.example.test/", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        context->device->model = c.model;
        product.keyActions = {{"searchClick", "1", c.url, "", "", nullptr}};
        opener.launched.clear();
        partnertest::Logs::clear();
        mouse->openKeyActionPage(action("searchClick"), c.longPress);
        EXPECT_TRUE(opener.launched.isEmpty()) << "the browser starts on the GUI thread's turn";
        runQueuedCalls();
        if (!c.opened) {
            EXPECT_TRUE(opener.launched.isEmpty());
            EXPECT_TRUE(partnertest::Logs::contains("Not opening an address"));
            EXPECT_TRUE(lastOpenLogEndsWith("false"));
            continue;
        }
        const QString expected =
            c.model == 49 ? mouse->signPartnerUrl(QString::fromLatin1(c.url), c.longPress)
                          : QString::fromLatin1(c.url);
        // The launcher records QUrl::toString, so the expected text goes through QUrl the same
        // way.
        EXPECT_EQ(opener.launched, QStringList{QUrl(expected).toString()});
        EXPECT_TRUE(lastOpenLogEndsWith("true"));
    }
}

TEST(UrlOpenerTest, OnlyHttpAndHttpsAreWebAddresses) {
    const std::pair<const char*, bool> cases[] = {
        {"https://example.test/a?b=c", true},
        {"HTTP://example.test/", true},
        {"file:///home/user/x.html", false},
        {"ftp://example.test/", false},
        {"javascript:alert(1)", false},
        {"mailto:a@example.test", false},
        {"https://", false},
        {"", false},
        {"/usr/bin/xterm", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlOpener::isWebUrl(QUrl(QString::fromLatin1(c.first))), c.second) << c.first;
}

TEST_F(MousePages, PicturePageByKind) {
    product.keyActions = {{"searchClick", "2", "https://s.example.test/ai", "", "", nullptr}};
    // Zero tabs would block a key action's switch, but picture pages are still shown.
    tabs = 0; // the picture is shown whatever the tabs
    const char* image = "https://img.example.test/a b.png?x=1&y=2";
    // Kind 0 adds "/picture?image=" to the search page, kind 1 adds "?image=", and kind 2 passes
    // an empty address; the image text appears as given, space included.
    mouse->openPicturePage(0, QString::fromLatin1(image));
    mouse->openPicturePage(1, QString::fromLatin1(image));
    mouse->openPicturePage(2, QString::fromLatin1(image));
    // The switches wait for the GUI thread's turn.
    EXPECT_TRUE(mainWindow.texts().isEmpty());
    runQueuedCalls();
    EXPECT_EQ(
        mainWindow.texts(),
        QStringList(
            {QStringLiteral("changeToAiView(\"https://s.example.test/ai/picture?image=%1\")")
                 .arg(image),
             QStringLiteral("changeToAiView(\"https://s.example.test/ai?image=%1\")").arg(image),
             QStringLiteral("changeToAiView(\"\")")}));
}

TEST_F(MousePages, PicturePageWithoutASearchPageDoesNothing) {
    // Without a searchClick action there is no search page to build an address from, so nothing is
    // shown.
    product.keyActions = {{"translateClick", "2", "https://t.example.test/", "", "", nullptr}};
    mouse->openPicturePage(0, QStringLiteral("https://img.example.test/a.png"));
    runQueuedCalls();
    EXPECT_TRUE(mainWindow.texts().isEmpty());
}

TEST_F(MousePages, KeysThatOpenTheSearchPage) {
    const int all = int(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    // Builds a single-click key event; source defaults to 1, and the AI key report case passes 0.
    auto key = [](int code, int modifiers, int status, int source = 1) {
        KeyEvent event;
        event.key = code;
        event.modifiers = modifiers;
        event.KeyPressStatus = status;
        event.source = source;
        event.clickCount = 1;
        return event;
    };
    struct Case {
        const char* name;
        std::function<void(MouseDevice&)> press;
        const char* keyAction; // the product's one key action, or none
        QStringList calls;
        bool selected;
    };
    setting.aiKeyShort_function = 21;
    setting.aiKeyLong_function = 23;
    const Case cases[] = {
        {"AI click with a search page",
         [](MouseDevice& m) { m.openAiView(); },
         "searchClick",
         {"changeToAiView()"},
         true},
        // Without any key action the AI view itself is the page.
        {"AI click without key actions",
         [](MouseDevice& m) { m.openAiView(); },
         nullptr,
         {"changeToAiView()"},
         false},
        {"AI click with another action",
         [](MouseDevice& m) { m.openAiView(); },
         "translateClick",
         {},
         false},
        {"AI key report",
         [&key](MouseDevice& m) { m.resolveKey(key(0x41, 0, 0, 0)); },
         "searchClick",
         {"changeToAiView()"},
         true},
        {"search key press", [](MouseDevice& m) { m.startSearchKey(); }, "searchClick", {}, true},
        {"F10 up",
         [&key](MouseDevice& m) { m.handleKeyValue(key(0x79, 0, 2)); },
         "searchClick",
         {"changeToAiView()"},
         true},
        {"F10 down",
         [&key](MouseDevice& m) { m.handleKeyValue(key(0x79, 0, 1)); },
         "searchClick",
         {},
         false},
        {"Control+Alt+Shift+U",
         [&](MouseDevice& m) { m.handleShortcut(key('U', all, 0)); },
         "searchClick",
         {"changeToAiView()"},
         true},
        {"Control+Alt+Shift+V",
         [&](MouseDevice& m) { m.handleShortcut(key('V', all, 0)); },
         "searchClick",
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared every case, so the case with no keyAction really has none.
        product.keyActions.clear();
        if (c.keyAction)
            product.keyActions = {{c.keyAction, "2", "https://s.example.test/", "", "", nullptr}};
        mainWindow.clear();
        // Reset so that each case's selection comes from its own key press alone.
        context->selectedAction = nullptr;
        c.press(*mouse);
        runQueuedCalls();
        EXPECT_EQ(mainWindow.texts(), c.calls);
        EXPECT_EQ(context->selectedAction != nullptr, c.selected);
    }
}

} // namespace
