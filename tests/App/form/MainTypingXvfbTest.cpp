// The main window's typing slots on an X display: into a real AI page, and through XTest into
// a focused field of this program.
#include "MainTypingSupport.h"

#include "config/Configurations.h"
#include "device/ProductInfo.h"
#include "form/WebMainWindow.h"
#include "form/dialog/WebviewWidget.h"
#include "form/webview/WebViewFixture.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// AddGlobalTestEnvironment takes ownership of the environment and runs its SetUp before any test.
// The pointer exists only so the call happens during static initialisation.
const auto* const browserEnvironment =
    ::testing::AddGlobalTestEnvironment(new webtest::BrowserEnvironment);

/// Records the keys and sends them to the display.
class ForwardingInjector : public typingtest::RecordingInjector {
public:
    // The events are recorded first, then forwarded to the system injector. Its result is
    // returned, so a failed send reaches the typing output just as it would from the real
    // injector.
    int send(const QVector<KeyEvent>& events) override {
        RecordingInjector::send(events);
        return KeyInjector::system().send(events);
    }
    // The error comes from the system injector, the one that actually sent.
    unsigned long lastError() const override { return KeyInjector::system().lastError(); }
};

class MainTypingXvfb : public MainTypingFixture {
protected:
    // The base SetUp runs only after the platform check passes.
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display, have "
                         << QGuiApplication::platformName().toStdString();
        MainTypingFixture::SetUp();
    }

    // Installed only by the test that needs real key presses; the other tests keep the base
    // fixture's recording injector.
    ForwardingInjector keys;
};

TEST_F(MainTypingXvfb, TheAiPageTakesTheWholeTextAndEnterSubmitsIt) {
    const QString url = webtest::fileUrl(webtest::writePage(
        QStringLiteral("typing/ai.html"),
        "<html><body><textarea id='aiInput' placeholder='ask'></textarea>"
        "<button id='aiPostButton' onclick='window.sent = (window.sent || 0) + 1'>send</button>"
        "</body></html>"));
    // With no load-when-shown setting, the page loads at once.
    WebviewWidget view(QString(), nullptr, nullptr);
    view.jsTypes = QStringLiteral("WebJs,TypingEnter");
    ASSERT_TRUE(webtest::load(view, url));
    window.page = &view;
    Device& device = connect(0);
    device.context->selectedAction = &action;

    // The page receives the whole text, the fourth argument, not the difference between the second
    // and third.
    window.typingSlot(device.key, QStringLiteral("wor"), QStringLiteral("wo"),
                      QStringLiteral("hello wor"));
    EXPECT_TRUE(webtest::waitForScript(
        view, QStringLiteral("document.getElementById('aiInput').value === 'hello wor'")));
    // Each call replaces the box's content with the whole text so far.
    window.typingSlot(device.key, QStringLiteral("world"), QStringLiteral("wor"),
                      QStringLiteral("hello world"));
    EXPECT_TRUE(webtest::waitForScript(
        view, QStringLiteral("document.getElementById('aiInput').value === 'hello world'")));
    // Any delayed paste would have fired by now, so no paste and no keys show that the page took
    // the text alone.
    time.advance(1000);
    EXPECT_EQ(injector.calls, 0) << "nothing typed";
    EXPECT_TRUE(clipboard.writes.isEmpty()) << "nothing pasted";

    window.typingEnterSlot(device.key);
    EXPECT_TRUE(webtest::waitForScript(view, QStringLiteral("window.sent === 1")));
    EXPECT_EQ(device.context->selectedAction, nullptr);
    EXPECT_EQ(injector.chords(), QStringLiteral("E")) << "Enter goes out as well";
    EXPECT_EQ(device.listener->count(QStringLiteral("enter")), 1);

    // Without the key action the next text goes to the focused application.
    window.typingSlot(device.key, QStringLiteral("next"), QString(), QStringLiteral("next"));
    time.advance(1000);
    ASSERT_EQ(clipboard.writes.size(), 1);
    EXPECT_EQ(clipboard.writes[0].second, QStringLiteral("next"));
    EXPECT_EQ(device.listener->count(QStringLiteral("paste")), 1);
}

// The browser window's own current tab: a device's AI tab marked "WebJs" takes the text.
TEST_F(MainTypingXvfb, TheBrowserWindowsCurrentAiTabTakesTheText) {
    Configurations::get()->appConfig.enableDebugUI.clear();
    webtest::writePage(QStringLiteral("typing-tab.html"),
                       "<html><body><textarea id='aiInput'></textarea></body></html>");
    // Mode 2 pastes with Ctrl+V, yet the tab still takes the text.
    Device& device = connect(2);
    DeviceTab ai;
    ai.tabName = QStringLiteral("ai");
    ai.url = QStringLiteral("./typing-tab.html");
    ai.tabId = QStringLiteral("AI");
    ai.mark = QStringLiteral("WebJs,TypingEnter");
    ProductInfo product;
    product.tabs = {ai};
    device.context->productInfo = &product;
    device.context->selectedAction = &action;
    // The browser is built after productInfo is set, so addTabs finds the tab.
    auto browser = std::make_unique<WebMainWindow>();
    browser->addTabs(device.context);
    RunEnv::setCurrentDevice(device.context);
    browser->webTabWidget()->setCurrentIndex(0);
    CefViewWidget* view = browser->currentWebView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(
        webtest::waitForScript(*view, QStringLiteral("document.getElementById('aiInput')")));

    browser->typingSlot(device.key, QStringLiteral("tab"), QString(), QStringLiteral("a tab"));
    EXPECT_TRUE(webtest::waitForScript(
        *view, QStringLiteral("document.getElementById('aiInput').value === 'a tab'")));
    time.advance(1000);
    EXPECT_EQ(injector.calls, 0);
    EXPECT_TRUE(clipboard.writes.isEmpty());

    // The current device is cleared and the browser destroyed before productInfo, which points at
    // a local, is detached.
    RunEnv::setCurrentDevice(nullptr);
    browser.reset();
    device.context->productInfo = nullptr;
}

TEST_F(MainTypingXvfb, AFocusedFieldReceivesEveryScriptAndOneBackspaceMendsAWord) {
    TypingOutput::instance()->setInjector(&keys);
    QLineEdit field;
    field.resize(400, 40);
    field.show();
    field.activateWindow();
    field.setFocus();
    // XTest keys go to the focused window, so typing waits until the field has both focus and the
    // active window.
    ASSERT_TRUE(testsupport::waitUntil([&] { return field.hasFocus() && field.isActiveWindow(); }));
    Device& device = connect(1);

    // Accented Latin, CJK and an emoji outside the Basic Multilingual Plane, which takes two
    // UTF-16 units.
    const QString text = QString::fromUtf8("héllo 世界 😀");
    window.typingSlot(device.key, text, QString(), text);
    EXPECT_TRUE(testsupport::waitUntil([&] { return field.text() == text; }))
        << field.text().toStdString();

    // A word the recogniser completes costs no Backspace; one it mends costs one per
    // character taken back.
    const struct {
        const char* typed;
        const char* wanted;
        int backspaces;
        const char* keys;
    } steps[] = {{"hello wor", "hello word", 0, "d"}, {"hello worl", "hello word", 1, "d"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.typed);
        const QString typed = QString::fromLatin1(step.typed);
        const QString wanted = QString::fromLatin1(step.wanted);
        field.clear();
        window.typingSlot(device.key, typed, QString(), typed);
        ASSERT_TRUE(testsupport::waitUntil([&] { return field.text() == typed; }))
            << field.text().toStdString();
        // Only the mending call is counted: the events from typing the first text are cleared.
        keys.events.clear();
        window.typingSlot(device.key, wanted, typed, wanted);
        EXPECT_TRUE(testsupport::waitUntil([&] { return field.text() == wanted; }))
            << field.text().toStdString();
        EXPECT_EQ(keys.backspaces(), step.backspaces);
        EXPECT_EQ(keys.typed(), QString::fromLatin1(step.keys));
    }
}

} // namespace
