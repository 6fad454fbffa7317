// A change of the interface language in the main window: the pages, tab titles, menu texts, tool
// tips and tray take the new texts, the device tab is reloaded once, every loaded page switches
// whatever its origin while a view without a loaded page is left alone, and a code that is no
// plain name is refused.

#include "DevicePageFixture.h"
#include "form/webview/WebViewFixture.h"
#include "support/LoopbackPort.h"
#include "support/RecordingHttpServer.h"

#include "LangHelper.h"
#include "TUI.h"
#include "form/dialog/WebWindow.h"
#include "form/panel/WebWinTopRightPanel.h"
#include "logic/businessLogic/cefProxy/IDialogProvider.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "qui/ExTabBar.h"
#include "util/AppHelper.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

namespace {

using pagetest::DevicePageFixture;

// Shortcut to the shared application configuration, whose language field each test sets before
// calling onLangChanged.
AppConfig& settings() {
    return Configurations::get()->appConfig;
}

// Each test gets a language pack named xx.json in the program's language folder; TearDown removes
// it, puts back the language the configuration had before the test, and reloads the texts under
// the code none.
class LanguageChange : public DevicePageFixture {
protected:
    void SetUp() override {
        DevicePageFixture::SetUp();
        // The folder ends in a slash, so pack names are appended directly.
        folder = AppHelper::instance()->GetAppDataPath() + QStringLiteral("/config/language/");
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("xx.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Only these keys exist in the pack; the menu test expects the entries jszc and ztxx,
        // which have no key here, to show their key as text.
        file.write(R"({"rjsz": "Settings", "yjfk": "Feedback", "chat": "Chat",
                       "Product lang": "The product", "dk": "Open", "mouse": "Mouse",
                       "i18n_add_your_ai_model": "Add a model", "quit": "Leave"})");
        file.close();
        // Kept so TearDown can restore it; every test overwrites the language.
        savedLanguage = settings().language;
    }
    void TearDown() override {
        QFile::remove(folder + QStringLiteral("xx.json"));
        settings().language = savedLanguage;
        // Runs after the pack file is gone, the same reload the Quit test does before each round,
        // so the xx texts are not what the next test starts from.
        LangHelper::loadLangJson(folder, QStringLiteral("none"));
        DevicePageFixture::TearDown();
    }
    // Reads the fixture's tab strip; the tests compare it with the tab widget's own tabText to see
    // that both take the new caption.
    QString title(int index) const { return bar()->tabText(index); }

    QString folder;
    QString savedLanguage;
};

// Without a tray host the main menu carries the tray's Quit; it changes language with the menu,
// also when it joins the menu only after the change.
TEST_F(LanguageChange, TheMainMenusQuitTakesTheNewText) {
    // The menu keeps its QMenu across host changes, so the same pointer is read in both rounds.
    QMenu* menu = window->rightPanel()->tbnMenu()->menu();
    settings().language = QStringLiteral("xx");
    // In the first round no host exists at the change. In the second a host exists during the
    // change, so Quit is absent then and only joins the menu at the following host loss; that
    // round checks that an entry added after a change still takes the current text.
    for (const bool hostAtTheChange : {false, true}) {
        SCOPED_TRACE(hostAtTheChange ? "the host ends after the change" : "no host");
        // Resets the loaded texts, so "Leave" can only come from the onLangChanged call of this
        // round.
        LangHelper::loadLangJson(folder, QStringLiteral("none"));
        TrayMenu::setHostProbe([hostAtTheChange] { return hostAtTheChange; });
        window->onTrayHostChanged();
        window->onLangChanged();
        TrayMenu::setHostProbe([] { return false; });
        window->onTrayHostChanged();
        // Asserted first so the text checks read the quit entry and not another one.
        ASSERT_EQ(menu->actions().last()->data().toString(), QStringLiteral("quit"));
        EXPECT_EQ(menu->actions().last()->text(), QStringLiteral("Leave"));
        // The tray's own Quit action must agree with the menu entry.
        EXPECT_EQ(window->trayAction(IMainWindow::QuitAction)->text(), QStringLiteral("Leave"));
    }
    // The other tests run as if a tray host were present.
    TrayMenu::setHostProbe([] { return true; });
}

/// A page of the page folder that keeps the languages it is given.
QString recordingPage() {
    // The page defines setLang so that each call appends its code to window.langs; the tests count
    // those entries to see how often the window called it.
    return webtest::fileUrl(webtest::writePage(
        "lang/index.html", "<html><body><script>window.langs = [];"
                           "window.setLang = function (code) { langs.push(code); };"
                           "</script></body></html>"));
}

// The codes the page has received so far, in call order.
QStringList pageLanguages(QCefView& view) {
    return webtest::evaluate(view, QStringLiteral("window.langs")).toStringList();
}

TEST_F(LanguageChange, PagesTitlesMenusAndTrayTakeTheNewTexts) {
    webtest::setUpBrowser();
    const QString page = recordingPage();
    // A device context named lang with the number 7, made the current device so the added tabs
    // belong to it.
    DeviceContext* context = addContext(QStringLiteral("lang"), 7);
    RunEnv::setCurrentDevice(context);
    // After the window's own start tabs.
    const int base = window->webTabWidget()->count();
    // Four tabs after the start tabs, at base to base+3. chat_H5 takes the pack's "chat" text and
    // device takes "Product lang", while _H5 and unknown keep their names, as the title checks
    // below show.
    WebviewWidget* chat = addTab(context, QStringLiteral("chat_H5"), 0);
    WebviewWidget* device = addTab(context, QStringLiteral("device"), 1);
    addTab(context, QStringLiteral("_H5"), 0);
    addTab(context, QStringLiteral("unknown"), 0);
    // The device tab is the current one during the change.
    window->webTabWidget()->setCurrentIndex(base + 1);
    // Counted over all tabs, start tabs included, to show the change meets more views than the two
    // with a loaded page.
    int views = 0;
    for (int index = 0; index < window->webTabWidget()->count(); ++index)
        views += qobject_cast<WebviewWidget*>(window->webTabWidget()->widget(index)) ? 1 : 0;
    // Only device and chat get a page; _H5 and unknown hold no loaded page, so they have no
    // setLang to call.
    ASSERT_TRUE(webtest::load(*device, page));
    ASSERT_TRUE(webtest::load(*chat, page));
    // Connected after the first loads, so only a load caused by the change is counted.
    int deviceLoads = 0;
    int chatLoads = 0;
    QObject::connect(device, &QCefView::loadEnd, [&] { ++deviceLoads; });
    QObject::connect(chat, &QCefView::loadEnd, [&] { ++chatLoads; });
    // The kept settings window shows the feedback page.
    window->settingsWindow = new WebWindow(QString(), QString(), context, nullptr);
    window->settingsWindow->setTitle(QStringLiteral("意见反馈"));
    // Its page is made when the window is first shown; here at once.
    ASSERT_NE(window->settingsWindow->webView()->webView(), nullptr);
    ASSERT_TRUE(webtest::load(*window->settingsWindow->webView(), page));
    // Taken before the change so the setLang count below can be predicted: one per tab holding a
    // page, plus one for the settings window.
    int holding = 0;
    for (int index = 0; index < window->webTabWidget()->count(); ++index) {
        auto* view = qobject_cast<WebviewWidget*>(window->webTabWidget()->widget(index));
        holding += view && view->holdsLoadedPage() ? 1 : 0;
    }
    // Clears the log so that only the change's own setLang lines are counted.
    testsupport::LogCapture::instance().clear();

    settings().language = QStringLiteral("xx");
    window->onLangChanged();
    // After the change the title is the pack's "rjsz" text.
    EXPECT_EQ(window->settingsWindow->windowTitle(), QStringLiteral("Settings"));

    // Every tab's page that loaded, and the settings window's page; the others (no page yet,
    // or a failed one) have no setLang to call.
    EXPECT_EQ(logged(QStringLiteral("CefViewWidget::setLang: \"xx\"")), holding + 1);
    EXPECT_GE(holding, 2);
    EXPECT_GE(views, 4);
    // setLang runs in the page after the call returns, so the test waits for it; exactly one entry
    // shows chat got the code once.
    EXPECT_TRUE(webtest::waitForScript(*chat, QStringLiteral("window.langs.length === 1")));
    EXPECT_EQ(pageLanguages(*chat), QStringList{QStringLiteral("xx")});
    // Only presence is checked here, so this page may have received the code more than once.
    EXPECT_TRUE(webtest::waitForScript(*window->settingsWindow->webView(),
                                       QStringLiteral("window.langs.indexOf('xx') >= 0")));
    EXPECT_EQ(title(base), QStringLiteral("Chat"));
    EXPECT_EQ(title(base + 1), QStringLiteral("The product"));
    EXPECT_EQ(title(base + 2), QStringLiteral("_H5"));
    EXPECT_EQ(title(base + 3), QStringLiteral("unknown"));
    EXPECT_EQ(window->webTabWidget()->tabText(base), QStringLiteral("Chat"));

    QStringList menuTexts;
    for (QAction* action : window->rightPanel()->tbnMenu()->menu()->actions())
        menuTexts << action->text();
    // rjsz and yjfk come from the pack; jszc and ztxx have no key in it and show as their key.
    EXPECT_EQ(menuTexts, (QStringList{"Settings", "jszc", "Feedback", "ztxx"}));
    EXPECT_EQ(window->trayAction(IMainWindow::OpenAction)->text(), QStringLiteral("Open"));
    // TUI's KEY_PRODUCT_MOUSE text comes from the pack's "mouse" key.
    EXPECT_EQ(TUI::text(QStringLiteral("KEY_PRODUCT_MOUSE")), QStringLiteral("Mouse"));
    auto* strip = window->findChild<ExTabBar*>();
    ASSERT_NE(strip, nullptr);
    // The add button's tool tip comes from the pack's i18n_add_your_ai_model key.
    EXPECT_EQ(strip->addButton()->toolTip(), QStringLiteral("Add a model"));

    // The device tab is reloaded. After the first loadEnd, pending events are drained so that a
    // second reload would be counted; the chat tab must not reload at all.
    EXPECT_TRUE(testsupport::waitUntil([&] { return deviceLoads == 1; }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(deviceLoads, 1);
    EXPECT_EQ(chatLoads, 0);
}

TEST_F(LanguageChange, EveryLoadedPageWhateverItsOriginSwitchesAndAFailedOneIsLeftAlone) {
    webtest::setUpBrowser();
    DeviceContext* context = addContext(QStringLiteral("lang"), 7);
    RunEnv::setCurrentDevice(context);
    // A page loaded from the page folder.
    WebviewWidget* good = addTab(context, QStringLiteral("good"), 0);
    ASSERT_TRUE(webtest::load(*good, recordingPage()));
    // A backend's page, served from a port of its own on this machine.
    testhttp::RecordingHttpServer backend;
    backend.setHandler([](const testhttp::RecordedRequest&) {
        testhttp::ScriptedReply reply = testhttp::ScriptedReply::text(
            "<html><body><script>window.langs = [];"
            "window.setLang = function (code) { langs.push(code); };</script></body></html>");
        // Declares the reply HTML so the browser runs its script.
        reply.headers.append(
            qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")));
        return reply;
    });
    WebviewWidget* remote = addTab(context, QStringLiteral("remote"), 0);
    ASSERT_TRUE(webtest::load(*remote, backend.url(QStringLiteral("/page.html"))));
    // A loopback port chosen by the test suite's helper; the tab addressed to it fails to load and
    // emits loadError.
    const quint16 port = testsupport::freeLoopbackPort();
    WebviewWidget* failing =
        addTab(context, QStringLiteral("http://127.0.0.1:%1/page.html").arg(port), 0);
    // The change comes while the failed page is shown, before any retry.
    int changes = 0;
    // loadError may fire again when the tab retries, so the counter lets only the first error
    // trigger the change.
    QObject::connect(failing, &QCefView::loadError, [&] {
        if (changes++ > 0)
            return;
        // Cleared inside the handler, so the count below only covers this change.
        testsupport::LogCapture::instance().clear();
        // At this point good and remote hold loaded pages and failing does not.
        EXPECT_FALSE(failing->holdsLoadedPage());
        EXPECT_TRUE(good->holdsLoadedPage());
        EXPECT_TRUE(remote->holdsLoadedPage());
        settings().language = QStringLiteral("xx");
        window->onLangChanged();
    });
    // Waits up to 60 s for the failed load to come in.
    ASSERT_TRUE(testsupport::waitUntil([&] { return changes > 0; }, 60000));
    // Two calls, for good and remote; the failed tab gets none.
    EXPECT_EQ(logged(QStringLiteral("CefViewWidget::setLang: \"xx\"")), 2);
    EXPECT_TRUE(webtest::waitForScript(*good, QStringLiteral("window.langs.length === 1")));
    EXPECT_TRUE(webtest::waitForScript(*remote, QStringLiteral("window.langs.length === 1")));
    EXPECT_EQ(pageLanguages(*remote), QStringList{QStringLiteral("xx")});
    // A page without setLang that got called would leave this error in the log.
    EXPECT_TRUE(testsupport::LogCapture::instance()
                    .matching(QStringLiteral("setLang is not defined"))
                    .isEmpty());
}

TEST_F(LanguageChange, TheNoDeviceTabCaptionFollowsTheLanguageBothWays) {
    // The packs the program ships, in place of any there.
    QMap<QString, QByteArray> before;
    for (const char* code : {"zh", "en"}) {
        const QString name = QLatin1String(code) + QStringLiteral(".json");
        QFile old(folder + name);
        if (old.open(QIODevice::ReadOnly))
            before.insert(name, old.readAll());
        old.close();
        QFile::remove(folder + name);
        // The pack's name is printed when the copy fails.
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("PELORIN_BINARY_DIR") +
                                    QStringLiteral("/bin/pages/language/") + name,
                                folder + name))
            << name.toStdString();
    }
    int index = -1;
    // Looks for the first tab whose page address ends in #/noDevice; index stays -1 when none
    // does.
    for (int i = 0; i < window->webTabWidget()->count() && index < 0; ++i) {
        auto* view = qobject_cast<WebviewWidget*>(window->webTabWidget()->widget(i));
        if (view && view->tab().url.endsWith(QLatin1String("#/noDevice")))
            index = i;
    }
    ASSERT_GE(index, 0);
    const struct {
        const char* code;
        const char* caption;
    } steps[] = {{"zh", "无设备"}, {"en", "No device"}, {"zh", "无设备"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.code);
        settings().language = QLatin1String(step.code);
        window->onLangChanged();
        EXPECT_EQ(title(index), QString::fromUtf8(step.caption));
        EXPECT_EQ(window->webTabWidget()->tabText(index), QString::fromUtf8(step.caption));
    }
    // The copied packs are removed; a pack that was not in the folder before stays removed.
    for (const char* code : {"zh", "en"}) {
        const QString name = QLatin1String(code) + QStringLiteral(".json");
        QFile::remove(folder + name);
        if (before.contains(name)) {
            QFile file(folder + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(before.value(name));
        }
    }
}

TEST_F(LanguageChange, ACodeThatIsNoPlainNameIsRefused) {
    DeviceContext* context = addContext(QStringLiteral("lang"), 7);
    const int base = window->webTabWidget()->count();
    addTab(context, QStringLiteral("chat_H5"), 0);
    // Loads xx first, so "Chat" marks the texts that a refused code must leave in place.
    settings().language = QStringLiteral("xx");
    window->onLangChanged();
    ASSERT_EQ(title(base), QStringLiteral("Chat"));

    // A parent path, a path with .. in it, a code with a space, and an empty code. Each must log
    // exactly one refusal, send no setLang, and keep xx's texts loaded.
    for (const char* code : {"../x", "xx/../xx", "x x", ""}) {
        SCOPED_TRACE(code);
        testsupport::LogCapture::instance().clear();
        settings().language = QString::fromUtf8(code);
        window->onLangChanged();
        EXPECT_EQ(logged(QStringLiteral("refused the language code")), 1);
        EXPECT_EQ(logged(QStringLiteral("CefViewWidget::setLang:")), 0);
        EXPECT_EQ(LangHelper::getUIString(QStringLiteral("chat"), QString()),
                  QStringLiteral("Chat"));
    }
}

// The folder dialog of the settings page's "Change", as the query opens it; closed without a
// choice once its "Look in:" label was read. Empty when no such dialog came.
QString recordFolderDialogLookIn() {
    // Stays empty unless the dialog has a lookInLabel child.
    QString seen;
    bool found = false;
    QTimer poll;
    poll.setInterval(50);
    // The handler below runs the dialog modally and returns only once it is closed, so this timer,
    // firing inside the dialog's event loop every 50 ms, is what reads the label and rejects the
    // dialog.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        found = true;
        if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel")))
            seen = label->text();
        dialog->reject();
    });
    poll.start();
    // The handler registered under operation/setRecordPath with the first argument 1; without it
    // the function returns an empty string, which the caller's comparison then rejects.
    const IDistributor::EntryPtr entry =
        IDistributor::instance().find(1, QStringLiteral("operation/setRecordPath"));
    if (!entry)
        return QString();
    QMap<QString, QVariant> none;
    // Called with no first argument and an empty parameter map.
    const RestfulResult answer = entry->handler(nullptr, &none);
    EXPECT_EQ(answer.code, 1) << answer.message.toStdString();
    EXPECT_TRUE(found) << "no folder dialog of Qt's widgets opened";
    return seen;
}

TEST_F(LanguageChange, QtsOwnDialogTextsFollowTheUiLanguage) {
    // Qt's own Chinese catalogue; without it the expected text cannot be made, so the test is
    // skipped.
    const QString chineseFile =
        QLibraryInfo::location(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm");
    if (!QFile::exists(chineseFile))
        GTEST_SKIP()
            << "Qt's Chinese translation is not installed (Debian's qttranslations5-l10n): "
            << chineseFile.toStdString();
    // Loaded in a separate translator only to learn the expected text; it is never installed in
    // the application.
    QTranslator reference;
    ASSERT_TRUE(reference.load(chineseFile));
    const QString chinese = reference.translate("QFileDialog", "Look in:");
    // An empty or unchanged translation would make the Chinese and English expectations identical.
    ASSERT_FALSE(chinese.isEmpty());
    ASSERT_NE(chinese, QStringLiteral("Look in:"));
    IDialogProvider::install(nullptr);

    // A code without a translation of the program's keeps what was installed, Qt's as well.
    const struct {
        const char* code;
        QString lookIn;
    } steps[] = {
        {"zh", chinese},
        {"xx", chinese},
        {"en", QStringLiteral("Look in:")},
        {"zh", chinese},
        {"en", QStringLiteral("Look in:")},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.code);
        settings().language = QLatin1String(step.code);
        window->onLangChanged();
        EXPECT_EQ(recordFolderDialogLookIn(), step.lookIn);
    }
}

} // namespace
