// The main and debug menus of the main window: which debug entries a developer setting offers,
// the debug-mode switch, the low-battery simulation, the proxy test on the stand-in plug-in and
// the audio-file test of voice typing.

#include "DevicePageFixture.h"

#include "ProxyTestInterface.h"
#include "config/language/EngineConfig.h"
#include "config/language/Engines.h"
#include "config/language/Languages.h"
#include "form/dialog/TesterDialog.h"
#include "form/dialog/TesterGoogleASRDialog.h"
#include "form/panel/WebWinTopLeftPanel.h"
#include "form/panel/WebWinTopRightPanel.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "qui/ExTabBar.h"
#include "qui/control/ImageSwitch.h"
#include "util/PluginLoader.h"

#include "form/TrayMenu.h"
#include "support/QuitRecorder.h"
#include "support/RecordingDispatcher.h"
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

using pagetest::DevicePageFixture;

// Shortcut to the shared application configuration the menu tests change.
AppConfig& settings() {
    return Configurations::get()->appConfig;
}

using testsupport::RecordingDispatcher;

class MainMenus : public DevicePageFixture {
protected:
    // Resets the debug and proxy settings and the audio test flags, and deletes any tester dialogs
    // still open as top-level windows, so later tests start without them.
    void TearDown() override {
        settings().enableDebugUI.clear();
        settings().proxyList.clear();
        settings().useTestData = false;
        settings().testDataFinished = false;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<TesterDialog*>(widget) || qobject_cast<TesterGoogleASRDialog*>(widget))
                delete widget;
        }
        DevicePageFixture::TearDown();
    }
    // The debug entries are the actions of the tbnDebug button.
    QList<QAction*> debugActions() const { return window->rightPanel()->tbnDebug()->actions(); }
    /// Triggers the debug entry of the index; false when the menu has none.
    bool choose(int index) const {
        for (QAction* action : debugActions()) {
            if (action->data().toInt() == index) {
                action->trigger();
                return true;
            }
        }
        return false;
    }
    // Counts only visible top-level widgets of type T.
    template <typename T> static int shown() {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += qobject_cast<T*>(widget) && widget->isVisible() ? 1 : 0;
        return count;
    }
};

TEST_F(MainMenus, TheMainMenuCarriesItsFourPagesByKey) {
    QMenu* menu = window->rightPanel()->tbnMenu()->menu();
    ASSERT_NE(menu, nullptr);
    QStringList keys;
    QStringList texts;
    for (QAction* action : menu->actions()) {
        keys << action->data().toString();
        texts << action->text();
        // Each entry is owned by the window itself.
        EXPECT_EQ(action->parent(), window.get());
    }
    EXPECT_EQ(keys, (QStringList{"rjsz", "jszc", "yjfk", "ztxx"}));
    EXPECT_EQ(texts, (QStringList{"软件设置", "技术支持", "意见反馈", "状态信息"}));
}

// A desktop without a tray host (GNOME's own) shows no tray menu: the main menu takes its Quit,
// for as long as no host runs.
TEST_F(MainMenus, WithoutATrayHostTheMainMenuEndsWithTheTraysQuit) {
    QMenu* menu = window->rightPanel()->tbnMenu()->menu();
    ASSERT_NE(menu, nullptr);
    // Read again at each call, since the entries change with every host change.
    const auto keys = [menu] {
        QStringList all;
        for (QAction* action : menu->actions())
            all << action->data().toString();
        return all;
    };
    const QStringList pages{"rjsz", "jszc", "yjfk", "ztxx"};
    // No host adds quit after the four pages. A host removes it. Losing the host again brings it
    // back exactly once, which the exact list asserts.
    TrayMenu::setHostProbe([] { return false; });
    window->onTrayHostChanged();
    EXPECT_EQ(keys(), pages + QStringList{"quit"});
    EXPECT_EQ(menu->actions().last()->text(), QStringLiteral("退出"));
    EXPECT_EQ(menu->actions().last()->parent(), window.get());
    TrayMenu::setHostProbe([] { return true; });
    window->onTrayHostChanged();
    EXPECT_EQ(keys(), pages);
    TrayMenu::setHostProbe([] { return false; });
    window->onTrayHostChanged();
    ASSERT_EQ(keys(), pages + QStringList{"quit"});

    // Choosing it is the tray's Quit: the one quit sequence, in its order.
    testsupport::QuitRecorder record{testsupport::QuitRecorder::Leave::SetsLeft};
    QuitSequence::Hooks hooks = record.hooks();
    hooks.endMeetings = {};
    hooks.waitForSaves = {};
    QuitSequence::setHooks(hooks);
    // Tracks whether the quit sequence deleted the window; if it did, the fixture's pointer is
    // released so the window is not deleted twice.
    QPointer<WebMainWindow> alive = window.get();
    menu->actions().last()->trigger();
    EXPECT_TRUE(testsupport::waitUntil([&] { return record.left.load(); }, 20000));
    EXPECT_EQ(record.all(), (QStringList{"upgrade service", "registry", "saveAll", "word capture",
                                         "first opened", "quit"}));
    // Quitting opens none of the menu's pages.
    EXPECT_EQ(logged(QStringLiteral("onOpenMenu")), 0) << "no page is opened";
    TrayMenu::setHostProbe([] { return true; });
    QuitSequence::reset();
    // The sequence deleted the window (deferred), or the fixture does.
    if (!alive)
        (void)window.release();
}

TEST_F(MainMenus, ThePanelButtonsReachTheirSlots) {
    // The ad widget's visibility follows cbEnable's checkedChanged signal.
    QWidget ad;
    window->adWidget = &ad;
    ad.show();
    emit window->rightPanel()->cbEnable()->checkedChanged(false);
    EXPECT_FALSE(ad.isVisible());
    emit window->rightPanel()->cbEnable()->checkedChanged(true);
    EXPECT_TRUE(ad.isVisible());

    testsupport::LogCapture::instance().clear();
    window->rightPanel()->btnRefresh()->click();
    // The text is matched exactly as the window logs it.
    EXPECT_EQ(logged(QStringLiteral("On Refesh Button : ")), 1);
    window->findChild<ExTabBar*>()->addButton()->click();
    // With no current device, the add button only logs.
    EXPECT_EQ(logged(QStringLiteral("btnMenu_Add_clicked: no device")), 1);

    window->show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->isVisible(); }));
    // With a tray host, the exit button hides the window; the checks below show it is no longer
    // visible.
    window->rightPanel()->btnExit()->click();
    // The tests' windows behave as on a desktop with a tray host: the window is hidden.
    ASSERT_TRUE(TrayMenu::hostRunning());
    EXPECT_FALSE(window->isVisible());
    window->adWidget = nullptr;
}

TEST_F(MainMenus, TheDeveloperSettingChoosesTheDebugEntries) {
    const QString word = QString::fromLatin1(WebMainWindow::DebugModeWord);
    QList<int> all;
    // The full set is the 14 entries 0 to 13.
    for (int index = 0; index < 14; ++index)
        all << index;
    struct Case {
        QString setting;
        QList<int> data;
    };
    // No setting gives no entries; developer gives 0, 1 and 11; the mode word gives all, and so
    // does kvel followed by the word in upper case.
    const std::vector<Case> cases = {
        {QString(), {}},
        {QStringLiteral("developer"), {0, 1, 11}},
        {word, all},
        {QStringLiteral("kvel") + word.toUpper(), all},
    };
    for (const Case& c : cases) {
        settings().enableDebugUI = c.setting;
        window->initDebugMenu();
        QList<int> data;
        QStringList texts;
        for (QAction* action : debugActions()) {
            data << action->data().toInt();
            texts << action->text();
            // The data must be an int, as choose reads it with toInt.
            EXPECT_EQ(action->data().type(), QVariant::Int);
        }
        EXPECT_EQ(data, c.data) << c.setting.toStdString();
        if (c.data.size() == 3) {
            EXPECT_EQ(texts, (QStringList{"内置浏览器开发工具(Chrome Dev Tool)", "开发测试工具",
                                          "代理服务器测试"}));
        }
        if (c.data.size() == 14) {
            EXPECT_EQ(texts, WebMainWindow::debugMenuTexts());
        }
    }
    // Without a setting the window hides the button.
    settings().enableDebugUI.clear();
    // A window built with the setting empty hides the debug button.
    window = std::make_unique<pagetest::ScanRecordingWindow>();
    EXPECT_TRUE(window->rightPanel()->tbnDebug()->isHidden());
    EXPECT_TRUE(debugActions().isEmpty());
}

TEST_F(MainMenus, TheDebugModeSwitchStoresThePrefixedWordForThisAndLaterStarts) {
    const QString stored = QStringLiteral("kvel") + QLatin1String(WebMainWindow::DebugModeWord);
    // The switch stores kvel followed by the word, both in the configuration and under
    // /Debug/EnableDebugUI; a newly built window reads it and offers all 14 entries.
    emit window->leftPanel()->debugMode(1);
    EXPECT_EQ(settings().enableDebugUI, stored);
    EXPECT_EQ(settings().value(QStringLiteral("/Debug/EnableDebugUI")).toString(), stored);
    EXPECT_EQ(debugActions().size(), 14);
    EXPECT_FALSE(window->rightPanel()->tbnDebug()->isHidden());

    window = std::make_unique<pagetest::ScanRecordingWindow>();
    EXPECT_EQ(debugActions().size(), 14);
}

TEST_F(MainMenus, EachEntryOpensOnlyItsToolAndTheBatteryEntryAlternates) {
    settings().enableDebugUI = QLatin1String(WebMainWindow::DebugModeWord);
    window->initDebugMenu();
    // Entry 12 opens only the ASR tester, not the general tester.
    ASSERT_TRUE(choose(12));
    EXPECT_EQ(shown<TesterGoogleASRDialog>(), 1);
    EXPECT_EQ(shown<TesterDialog>(), 0);

    QStringList signals_;
    QObject::connect(window.get(), &IMainWindow::lowBatteryWarning,
                     [&] { signals_ << QStringLiteral("warning"); });
    QObject::connect(window.get(), &IMainWindow::lowBatteryRecovery,
                     [&] { signals_ << QStringLiteral("recovery"); });
    // Three choices of entry 7 alternate between warning and recovery, starting with a warning.
    for (int use = 0; use < 3; ++use)
        ASSERT_TRUE(choose(7));
    EXPECT_EQ(signals_, (QStringList{"warning", "recovery", "warning"}));
}

TEST_F(MainMenus, TheProxyTestGroupsLanguagesByEngineAccountAndKeepsSecretsOutOfTheLog) {
    settings().enableDebugUI = QStringLiteral("developer");
    window->initDebugMenu();

    // An empty proxy list: the message, nothing for the plug-in.
    int closed = 0;
    // Closes whatever modal dialog is active every 20 ms and counts it, so the message box does
    // not block the test.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++closed;
            box->done(0);
        }
    });
    closer.start(20);
    ProxyTestInterface* tester = PluginLoader::proxyTester();
    // Cleared first, so a still-invalid property shows the plug-in received nothing.
    tester->setProperty("engineConfigs", QVariant());
    ASSERT_TRUE(choose(11));
    closer.stop();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(
        logged(QStringLiteral("message box 0 : \"代理列表为空，无法进行代理服务器连接测试！\"")),
        1);
    EXPECT_FALSE(tester->property("engineConfigs").isValid());

    // An engine with known key and secret values; the two language settings below point to it
    // through "proxytest,XF_ASR".
    Engines::instance()->addEngine(QStringLiteral("proxytest"), QStringLiteral("test engine"),
                                   QStringLiteral("APPID-PT"), QStringLiteral("wss://127.0.0.1/x"),
                                   QStringLiteral("KEYVALUE-PT"), QStringLiteral("SECRETVALUE-PT"),
                                   Engines::XF_ASR, Engines::ASR);
    Languages* languages = RunEnv::languages();
    languages->addLanguageSetting(QStringLiteral("英语"), QStringLiteral("ASR"), 1,
                                  QStringLiteral("proxytest,XF_ASR"));
    languages->addLanguageSetting(QStringLiteral("中文简体,XF普通话"), QStringLiteral("ASR"), 1,
                                  QStringLiteral("proxytest,XF_ASR"));

    // Two proxies separated by a semicolon, handed to the plug-in unchanged.
    settings().proxyList = QStringLiteral("127.0.0.1:1;127.0.0.1:2");
    testsupport::LogCapture::instance().clear();
    ASSERT_TRUE(choose(11));
    const QString engines = tester->property("engineConfigs").toString();
    EXPECT_EQ(engines, WebMainWindow::proxyTestEngines());
    EXPECT_EQ(tester->property("proxyList").toString(), settings().proxyList);
    QJsonObject ours;
    // Picks this test's engine out of the JSON array by its appId.
    for (const QJsonValue& value : QJsonDocument::fromJson(engines.toUtf8()).array()) {
        if (value.toObject().value("appId").toString() == QLatin1String("APPID-PT"))
            ours = value.toObject();
    }
    EXPECT_EQ(ours.value("desc").toString(), QStringLiteral("test engine"));
    EXPECT_EQ(ours.value("type").toInt(), int(Engines::XF_ASR));
    EXPECT_EQ(ours.value("appKey").toString(), QStringLiteral("KEYVALUE-PT"));
    EXPECT_EQ(ours.value("url").toString(), QStringLiteral("wss://127.0.0.1/x"));
    const QJsonArray lang = ours.value("lang").toArray();
    // Both language settings are grouped under the engine; the first carries the param en_us.
    ASSERT_EQ(lang.size(), 2);
    EXPECT_EQ(lang.at(0).toObject().value("param").toString(), QStringLiteral("en_us"));
    EXPECT_FALSE(lang.at(1).toObject().value("desc").toString().isEmpty());
    // The list is logged once, and neither the key nor the secret may appear in that line or
    // elsewhere in the log.
    EXPECT_EQ(logged(QStringLiteral("jsonString:")), 1);
    EXPECT_EQ(logged(QStringLiteral("KEYVALUE-PT")), 0);
    EXPECT_EQ(logged(QStringLiteral("SECRETVALUE-PT")), 0);

    // The plug-in's choice becomes the proxy; an empty one changes nothing.
    emit tester->switchProxy(QStringLiteral("http://127.0.0.1:3"));
    EXPECT_EQ(settings().proxyServer, QStringLiteral("http://127.0.0.1:3"));
    emit tester->switchProxy(QString());
    EXPECT_EQ(settings().proxyServer, QStringLiteral("http://127.0.0.1:3"));

    // Without the plug-in the test ends once the list is made.
    testsupport::LogCapture::instance().clear();
    // With no plug-in, the list is still built and logged.
    window->startProxyTest(nullptr);
    EXPECT_EQ(logged(QStringLiteral("jsonString:")), 1);
}

TEST_F(MainMenus, AnAudioTestStoppedBeforeItsStartNeverStartsAndARunningOneRestarts) {
    settings().enableDebugUI = QLatin1String(WebMainWindow::DebugModeWord);
    window->initDebugMenu();
    DeviceContext* context = addContext(QStringLiteral("typing"), 7);
    // Replaces the context's function dispatcher, so the commands the test sends are recorded as
    // strings.
    auto* dispatcher = new RecordingDispatcher;
    context->functionImpl = dispatcher;

    // Choosing entry 3 starts the test and choosing it again stops it; across both choices only
    // the one call 7/2/ is recorded.
    ASSERT_TRUE(choose(3));
    EXPECT_TRUE(window->audioFileTestRunning());
    ASSERT_TRUE(choose(3));
    EXPECT_FALSE(window->audioFileTestRunning());
    EXPECT_EQ(dispatcher->calls, QStringList{"7/2/"});
    // Past the start delay: the stopped test did not start.
    testsupport::waitUntil([&] { return dispatcher->calls.size() > 1; }, 5600);
    EXPECT_EQ(dispatcher->calls, QStringList{"7/2/"});
    EXPECT_FALSE(settings().useTestData);
    EXPECT_EQ(window->audioTestTimer, nullptr);

    // A started test feeds the file and starts again 2 s after the file has ended.
    dispatcher->calls.clear();
    // A direct start turns on useTestData, records 7/1/ and creates a 500 ms timer.
    window->startAudioFileTest();
    EXPECT_TRUE(settings().useTestData);
    ASSERT_NE(window->audioTestTimer, nullptr);
    EXPECT_EQ(window->audioTestTimer->interval(), 500);
    EXPECT_EQ(dispatcher->calls, QStringList{"7/1/"});
    // Marks the file as ended; the test then sends 7/1/ again within the 15 s wait.
    settings().testDataFinished = true;
    EXPECT_TRUE(testsupport::waitUntil([&] { return dispatcher->calls.size() == 2; }, 15000));
    EXPECT_EQ(dispatcher->calls.last(), QStringLiteral("7/1/"));
    settings().testDataFinished = false;
    // The timer is stopped and deleted here, and the pointer is cleared so no later use reaches a
    // deleted timer.
    window->audioTestTimer->stop();
    delete window->audioTestTimer;
    window->audioTestTimer = nullptr;
}

} // namespace
