/*
 * Tests for the main window. They cover what construction sets up: the timers, the tab bar with
 * its corner panels, the single no-device tab and the tab-count hook in the device services. They
 * show that a hidden start holds the widgets back until idle time, a device, the first show or a
 * queued call. They check how the debug-UI words pick extra tabs. The rest drive the package
 * prompt, the ad widget, slots called by name, the translation shortcut and ctrl-wheel zoom. The
 * tests share global state through the configuration, the run environment and the device services,
 * and several of them put back what they change.
 */
#include "form/WebMainWindow.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceServices.h"
#include "form/dialog/WebWindow.h"
#include "form/webview/CefViewWidget.h"
#include "form/webview/WebViewFixture.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/client/ServiceSettings.h"
#include "qui/ExTabBar.h"
#include "qui/ZTabBar.h"
#include "qui/ZTabWidget.h"
#include "startup/StartupSequence.h"
#include "support/LogCapture.h"
#include "support/LoopbackPort.h"
#include "support/TestSupport.h"
#include "systems/KeyCodeTables.h"
#include "util/AppHelper.h"
#include "util/UpgradeHelper.h"
#include "util/WebServerHelper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include "support/RecordingDispatcher.h"
#include <gtest/gtest.h>

namespace {

// Registered at static initialization, so gtest owns the environment and runs its set-up before
// the first test and its tear-down after the last; the variable exists only to force that call
// when the file loads.
const auto* const browserEnvironment =
    ::testing::AddGlobalTestEnvironment(new webtest::BrowserEnvironment);

using testsupport::RecordingDispatcher;

/// Puts device contexts into the run environment for one test and takes them out again.
class ContextsInRunEnv {
public:
    // Inserts under the run environment's device lock, the same lock the voice path test takes
    // around these maps.
    void add(const QString& key, DeviceContext* context) {
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.insert(key, context);
    }
    // Clears the whole map, not only the keys this guard added, so anything another piece put
    // there is lost too; the contexts are not deleted, as they live on the test's stack.
    ~ContextsInRunEnv() {
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.clear();
    }
};

// Both settings are written before construction because the window reads them then. The battery
// timer runs at 300000 ms, and refreshAreaLanguage 5 becomes a 5000 ms area timer that is not
// started.
TEST(WebMainWindow, ConstructionLeavesTheFormTimersAndPromptReady) {
    AppConfig& config = Configurations::get()->appConfig;
    config.batteryRefresh = 300000;
    config.refreshAreaLanguage = 5;
    WebMainWindow window;
    // Reset right after construction; the interval check below still sees 5000, which shows the
    // window copied the value while it was being built.
    config.refreshAreaLanguage = -1;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("TavrelAI"));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(window.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_FALSE(window.isVisible());
    ASSERT_NE(window.batteryTimer(), nullptr);
    EXPECT_TRUE(window.batteryTimer()->isActive());
    EXPECT_EQ(window.batteryTimer()->interval(), 300000);
    EXPECT_FALSE(window.areaTimer()->isActive());
    EXPECT_EQ(window.areaTimer()->interval(), 5000);

    // The bar named barWidget shows the tab widget's own tab bar and carries the left and right
    // panels as its corner widgets.
    auto* tabs = qobject_cast<ZTabWidget*>(window.webTabWidget());
    ASSERT_NE(tabs, nullptr);
    auto* bar = window.findChild<ExTabBar*>(QStringLiteral("barWidget"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->tabBar(), tabs->zTabBar());
    EXPECT_EQ(bar->cornerWidget(Qt::TopRightCorner), (QWidget*)window.rightPanel());
    EXPECT_EQ(bar->cornerWidget(Qt::TopLeftCorner), (QWidget*)window.leftPanel());
    // The no-device page is the one tab.
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_NE(window.currentWebView(), nullptr);
    EXPECT_EQ(window.webViewAt(0), window.currentWebView());
    EXPECT_EQ(window.webViewAt(1), nullptr);
    // A null view finds no tab and gives -1, even though the one tab exists.
    EXPECT_EQ(window.indexOfView(nullptr), -1);
    EXPECT_TRUE(window.isInternalTab(0));
    // The no-device tab has type 1 and a null context, and its tab data holds the page address
    // with the noDevice route.
    EXPECT_EQ(tabs->zTabBar()->tabTypes(), QVector<int>{1});
    EXPECT_EQ(tabs->zTabBar()->tabContexts(), QVector<DeviceContext*>{nullptr});
    EXPECT_EQ(tabs->zTabBar()->tabData(0).toString(), "./common/index.html#/noDevice");

    // The hook counts every tab, not only page views. Two plain widgets raise it to 3, while
    // webViewAt(1) still returns null for them.
    ASSERT_TRUE(DeviceServices::instance().webTabCount);
    window.webTabWidget()->addTab(new QWidget, QStringLiteral("a"));
    window.webTabWidget()->addTab(new QWidget, QStringLiteral("b"));
    EXPECT_EQ(DeviceServices::instance().webTabCount(), 3);
    EXPECT_EQ(window.webViewAt(1), nullptr); // no page view
    // Returns false for null and for a widget that has no native window yet. With no argument
    // after show(), it brings the window itself forward and returns true.
    EXPECT_FALSE(window.showToFront(nullptr));
    QWidget unshown;
    EXPECT_FALSE(window.showToFront(&unshown)); // no native window yet
    window.show();
    EXPECT_TRUE(window.showToFront());
}

/// The run is a hidden start for the life of the value.
class HiddenStart {
public:
    // startHidden is read when the window is built. Destruction runs in reverse order, so
    // declaring the guard before the window keeps the flag set until the window is gone.
    HiddenStart() { RunEnv::startHidden = true; }
    ~HiddenStart() { RunEnv::startHidden = false; }
};

// Each case builds a hidden-start window and checks that only the timers, the title and a zero tab
// count exist. It then fires one trigger and checks for the same layout a shown start makes. Only
// the show case leaves the window visible.
TEST(WebMainWindow, AHiddenStartBuildsTheWidgetsAtTheFirstOfIdleDeviceShowOrQueuedCall) {
    struct Case {
        const char* name;
        std::function<void(WebMainWindow&)> trigger;
        bool shown;
    };
    const Case cases[] = {
        {"the event loop has served a while",
         [](WebMainWindow& window) {
             QElapsedTimer clock;
             clock.start();
             // Serves events in 20 ms slices for up to 10 s. The idle build happens by itself, so
             // the loop only has to wait; if it times out, the assert after the trigger fails.
             while (!window.widgetsBuilt() && clock.elapsed() < 10000)
                 QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
         },
         false},
        {"a device arrives",
         [](WebMainWindow& window) {
             DeviceContext context; // not registered: it counts as gone once the widgets exist
             // The arrival alone makes the build happen; the single tab checked below shows that
             // no tab stays for this context.
             window.addDevice(&context);
         },
         false},
        {"the first show", [](WebMainWindow& window) { window.show(); }, true},
        {"a queued call by name",
         [](WebMainWindow& window) {
             // Posts the call and delivers only this window's MetaCall events. goHome then runs
             // without a full event-loop pass, so the build cannot come from idle time.
             QMetaObject::invokeMethod(&window, "goHome", Qt::QueuedConnection);
             QCoreApplication::sendPostedEvents(&window, QEvent::MetaCall);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HiddenStart hidden;
        WebMainWindow window;
        // The window object and what reaches it without widgets are there at once.
        EXPECT_FALSE(window.widgetsBuilt());
        EXPECT_EQ(window.webTabWidget(), nullptr);
        EXPECT_EQ(window.findChild<ExTabBar*>(), nullptr);
        ASSERT_NE(window.batteryTimer(), nullptr);
        EXPECT_TRUE(window.batteryTimer()->isActive());
        EXPECT_EQ(window.windowTitle(), QStringLiteral("TavrelAI"));
        ASSERT_TRUE(DeviceServices::instance().webTabCount);
        // The hook is already installed before the build but counts 0, since no tab widget exists
        // yet.
        EXPECT_EQ(DeviceServices::instance().webTabCount(), 0);

        c.trigger(window);

        // Then the same window a shown start builds.
        ASSERT_TRUE(window.widgetsBuilt());
        auto* tabs = qobject_cast<ZTabWidget*>(window.webTabWidget());
        ASSERT_NE(tabs, nullptr);
        auto* bar = window.findChild<ExTabBar*>(QStringLiteral("barWidget"));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->tabBar(), tabs->zTabBar());
        EXPECT_EQ(bar->cornerWidget(Qt::TopLeftCorner), (QWidget*)window.leftPanel());
        EXPECT_EQ(bar->cornerWidget(Qt::TopRightCorner), (QWidget*)window.rightPanel());
        ASSERT_EQ(tabs->count(), 1);
        EXPECT_EQ(tabs->zTabBar()->tabData(0).toString(), "./common/index.html#/noDevice");
        EXPECT_EQ(DeviceServices::instance().webTabCount(), 1);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("TavrelAI"));
        // A hidden start applies the same rounded-corner style sheet when it finally builds.
        EXPECT_EQ(window.styleSheet(), QStringLiteral("QMainWindow { border-radius: 10px; }"));
        ASSERT_NE(window.packageStatusBar(), nullptr);
        EXPECT_TRUE(window.packageStatusBar()->isHidden());
        // Three of the four triggers build the widgets while the window stays hidden.
        EXPECT_EQ(window.isVisible(), c.shown);
        // Built once: a later trigger changes nothing.
        ZTabWidget* built = tabs;
        // A second ensureWidgets keeps the same tab widget with one tab, so repeated triggers
        // cannot rebuild or duplicate the layout.
        window.ensureWidgets();
        EXPECT_EQ(window.webTabWidget(), built);
        EXPECT_EQ(tabs->count(), 1);
    }
}

// The start's own steps from the window on, then what the loop's first pass delivers before it
// looks at sockets and timers: nothing a hidden start queues for that pass builds the widgets,
// so the pass serves the instance socket without waiting for them.
TEST(WebMainWindow, AHiddenStartQueuesNothingForTheLoopsFirstPassThatBuildsTheWidgets) {
    HiddenStart hidden;
    int argc = 1;
    // A writable, null-terminated argv with argc 1, the shape a real main receives with only the
    // program name.
    char program[8] = "Tavrel";
    char* argv[2] = {program, nullptr};
    StartupSequence sequence(argc, argv);
    const QStringList real = {"main window", "window visibility", "monitor connections"};
    for (const QStringList& names : {sequence.preGuardStepNames(), sequence.guardedStepNames()}) {
        for (const QString& name : names) {
            if (!real.contains(name))
                sequence.replaceStep(name, [] { return std::optional<int>(); });
        }
    }
    bool reached = false;
    // Starts true so the final check fails if the event-loop step never runs. Once it runs, a
    // missing window also leaves it false but makes reached false.
    bool built = true;
    sequence.replaceStep(QStringLiteral("event loop"), [&] {
        // Delivers everything posted so far, standing in for the loop's first pass, then checks
        // whether that pass built the widgets.
        QCoreApplication::sendPostedEvents();
        auto* window = qobject_cast<WebMainWindow*>(AppHelper::instance()->mainWindow());
        reached = window != nullptr;
        built = window && window->widgetsBuilt();
        return std::optional<int>(0);
    });
    EXPECT_EQ(sequence.run(), 0);
    ASSERT_TRUE(reached);
    EXPECT_FALSE(built);
}

// A package announced while no widgets exist is not lost: the prompt made at build time comes up
// already shown.
TEST(WebMainWindow, APackageReadyBeforeTheWidgetsShowsItsPromptWhenTheyCome) {
    HiddenStart hidden;
    WebMainWindow window;
    ASSERT_EQ(window.packageStatusBar(), nullptr);
    emit UpgradeHelper::instance()->newPackage();
    window.ensureWidgets();
    ASSERT_NE(window.packageStatusBar(), nullptr);
    EXPECT_FALSE(window.packageStatusBar()->isHidden());
}

QStringList tabTexts(WebMainWindow& window) {
    QStringList texts;
    // The static cast relies on the tab widget being a ZTabWidget, as the construction test checks
    // with qobject_cast.
    auto* bar = static_cast<ZTabWidget*>(window.webTabWidget())->zTabBar();
    for (int i = 0; i < bar->count(); ++i)
        texts << bar->tabText(i);
    return texts;
}

// Both server addresses are set first, so no debug tab is dropped for a missing address. The cases
// show that the words match in any case and with a comma, a space or nothing between them. The
// development tab comes before the debug set even when its word comes second.
TEST(WebMainWindow, DebugTabsFollowTheTwoWordsInReverseOrderBehindTheNoDeviceTab) {
    AppConfig& config = Configurations::get()->appConfig;
    config.setValue(ServiceSettings::TestServerUrlKey, "http://127.0.0.1");
    config.setValue(ServiceSettings::DevelopmentAiSiteUrlKey, "http://127.0.0.1:9/ai");
    const QString debug = QLatin1String(WebMainWindow::DebugModeWord);
    const QString development = QLatin1String(WebMainWindow::DevelopmentWord);
    const QStringList debugSet = {"测试验证(生产)", "云端信息测试", "C++接口测试"};
    const struct {
        QString text;
        QStringList tabs;
    } cases[] = {
        {QString(), {}},
        {debug, debugSet},
        {development, {"开发环境Ai"}},
        {debug + "," + development, QStringList{"开发环境Ai"} + debugSet},
        {(debug + " " + development).toUpper(), QStringList{"开发环境Ai"} + debugSet},
    };
    for (const auto& c : cases) {
        // The words are read at construction, so each case needs a fresh window.
        config.enableDebugUI = c.text;
        WebMainWindow window;
        const QStringList texts = tabTexts(window);
        ASSERT_FALSE(texts.isEmpty()) << c.text.toStdString();
        EXPECT_EQ(texts.first(), "无设备") << c.text.toStdString();
        EXPECT_EQ(texts.mid(1), c.tabs) << c.text.toStdString();
        EXPECT_EQ(window.webTabWidget()->count(), texts.size());
        // The window shows the no-device page, not the first debug tab made.
        EXPECT_EQ(window.webTabWidget()->currentIndex(), 0) << c.text.toStdString();
        EXPECT_EQ(static_cast<ZTabWidget*>(window.webTabWidget())->zTabBar()->currentIndex(), 0)
            << c.text.toStdString();
    }
    // Unset addresses: those tabs are not made, and one line says which settings are missing.
    config.setValue(ServiceSettings::TestServerUrlKey, QString());
    config.setValue(ServiceSettings::DevelopmentAiSiteUrlKey, QString());
    // Cleared just before building, so the count below sees only this construction's lines.
    testsupport::LogCapture::instance().clear();
    config.enableDebugUI = debug + development;
    {
        WebMainWindow window;
        // With both addresses empty, two tabs are left out: the development tab and the first
        // debug tab. The two that need no address remain.
        EXPECT_EQ(tabTexts(window), (QStringList{"无设备", "云端信息测试", "C++接口测试"}));
    }
    // All missing settings are named on one line, not on one line per dropped tab.
    EXPECT_EQ(testsupport::LogCapture::instance().matching("debug tabs: not configured:").size(),
              1);
    // Cleared so that windows built by later tests get no debug tabs.
    config.enableDebugUI.clear();
}

// Needs the server binary in /usr/sbin; the assert fails the test rather than skipping it when the
// binary is missing.
TEST(WebMainWindow, TheNoDevicePageLoadsFromTheLocalWebServer) {
    ASSERT_FALSE(QStandardPaths::findExecutable("nginx", {"/usr/sbin"}).isEmpty())
        << "nginx-light is not installed";
    AppConfig& config = Configurations::get()->appConfig;
    // A free loopback port is used so the check on the view's port below proves the window took
    // the configured value.
    const quint16 port = testsupport::freeLoopbackPort();
    ASSERT_NE(port, 0);
    config.webServerPort = port;
    config.useWebServer = true;
    QDir().mkpath(WebServerHelper::htmlFolder() + "/common");
    QFile page(WebServerHelper::htmlFolder() + "/common/index.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    // The page carries an element with a known id, so finding that element proves this page was
    // served and not some other.
    page.write("<html><body><h1 id='served'>no device</h1></body></html>");
    page.close();
    WebServerHelper server;
    server.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.isRunning(); }, 10000));

    WebMainWindow window;
    auto* view = window.webViewAt(0);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(webtest::waitForScript(*view, "document.getElementById('served')"));
    // The view points at localhost on the configured port and keeps the noDevice route as its
    // fragment.
    EXPECT_EQ(QUrl(view->url()).host(), "localhost");
    EXPECT_EQ(QUrl(view->url()).port(), port);
    EXPECT_EQ(QUrl(view->url()).fragment(), "/noDevice");
    // Stops the server and turns the web server off again; the port setting stays as it was set.
    server.killServer();
    config.useWebServer = false;
}

TEST(WebMainWindow, TheTabCountGoesWithTheWindow) {
    {
        WebMainWindow window;
        window.webTabWidget()->addTab(new QWidget, QStringLiteral("a"));
        // Two with one added tab. After the window is destroyed the hook reports 0 instead of
        // counting the old tabs.
        EXPECT_EQ(DeviceServices::instance().webTabCount(), 2);
    }
    EXPECT_EQ(DeviceServices::instance().webTabCount(), 0);
}

TEST(WebMainWindow, PackagePromptAppearsOnANewPackageAndStays) {
    WebMainWindow window;
    window.show();
    // Shown, but the prompt stays hidden until a package is announced.
    EXPECT_FALSE(window.packageStatusBar()->isVisible());
    emit UpgradeHelper::instance()->newPackage();
    EXPECT_TRUE(window.packageStatusBar()->isVisible());
    // The prompt is installed as the window's status bar and carries the upgrade button.
    EXPECT_EQ(window.statusBar(), window.packageStatusBar());
    EXPECT_NE(window.packageStatusBar()->findChild<QPushButton*>(QStringLiteral("btnUpgrade")),
              nullptr);
}

TEST(WebMainWindow, AdToggledShowsAndHidesOnlyAGivenWidget) {
    WebMainWindow window;
    // With adWidget null the call does nothing; once a widget is set, the flag becomes that
    // widget's visibility.
    window.adToggled(true); // no widget: nothing happens
    QWidget ad;
    window.adWidget = &ad;
    window.adToggled(true);
    EXPECT_TRUE(ad.isVisible());
    window.adToggled(false);
    EXPECT_FALSE(ad.isVisible());
}

/// Counts the queued calls that reach an object.
class MetaCallCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MetaCall)
            ++count;
        // Returning false lets every event go on, so counting never changes what the window
        // receives.
        return false;
    }
    int count = 0;
};

TEST(WebMainWindow, SlotsReachedByNameArriveQueued) {
    // Queued calls copy their arguments, so pointer and enum types such as DeviceContext* and
    // NotifyType must be registered first.
    StartupSequence::registerMetaTypes();
    WebMainWindow window;
    // Null pointers are passed as arguments; the test checks delivery, not what the slots do with
    // them.
    WebWindow* dialog = nullptr;
    DeviceContext* context = nullptr;
    struct Call {
        const char* slot;
        std::function<bool(QObject*)> invoke;
    };
    const Qt::ConnectionType q = Qt::QueuedConnection;
    const QString url = QStringLiteral("http://localhost/x");
    const std::vector<Call> calls = {
        {"changeToAiView",
         [&](QObject* o) { return QMetaObject::invokeMethod(o, "changeToAiView", q); }},
        {"changeToAiView",
         [&](QObject* o) {
             return QMetaObject::invokeMethod(o, "changeToAiView", q, Q_ARG(QString, url));
         }},
        {"changeToTheAiView",
         [&](QObject* o) {
             return QMetaObject::invokeMethod(o, "changeToTheAiView", q, Q_ARG(int, 1),
                                              Q_ARG(QString, url));
         }},
        {"showGptDialog",
         [&](QObject* o) {
             return QMetaObject::invokeMethod(o, "showGptDialog", q, Q_ARG(WebWindow*, dialog),
                                              Q_ARG(QString, url));
         }},
        {"setCurrentDpi",
         [&](QObject* o) {
             return QMetaObject::invokeMethod(o, "setCurrentDpi", q, Q_ARG(int, 1),
                                              Q_ARG(int, 800));
         }},
        {"setRptRate",
         [&](QObject* o) {
             return QMetaObject::invokeMethod(o, "setRptRate", q, Q_ARG(int, 1), Q_ARG(int, 500));
         }},
        {"setBattery",
         [&](QObject* o) { return QMetaObject::invokeMethod(o, "setBattery", q, Q_ARG(int, 50)); }},
        {"setLightingEffect",
         [&](QObject* o) {
             return QMetaObject::invokeMethod(o, "setLightingEffect", q, Q_ARG(int, 1),
                                              Q_ARG(int, 2));
         }},
        {"onLangChanged",
         [&](QObject* o) { return QMetaObject::invokeMethod(o, "onLangChanged", q); }},
        {"onOpenSetting",
         [&](QObject* o) { return QMetaObject::invokeMethod(o, "onOpenSetting", q); }},
        {"refreshPage", [&](QObject* o) { return QMetaObject::invokeMethod(o, "refreshPage", q); }},
        {"reloadWebTab",
         [&](QObject* o) { return QMetaObject::invokeMethod(o, "reloadWebTab", q); }},
        {"checkCustomVersion",
         [&](QObject* o) {
             return QMetaObject::invokeMethod(o, "checkCustomVersion", q,
                                              Q_ARG(QString, QStringLiteral("1.0")));
         }},
        {"saveZoomLevel",
         [&](QObject* o) { return QMetaObject::invokeMethod(o, "saveZoomLevel", q); }},
        {"switchAIPage",
         [&](QObject* o) {
             return QMetaObject::invokeMethod(o, "switchAIPage", q, Q_ARG(QString, url));
         }},
        {"onTimeout", [&](QObject* o) { return QMetaObject::invokeMethod(o, "onTimeout", q); }},
        {"onOpenMenu", [&](QObject* o) { return QMetaObject::invokeMethod(o, "onOpenMenu", q); }},
        {"btnMenu_Add_clicked",
         [&](QObject* o) { return QMetaObject::invokeMethod(o, "btnMenu_Add_clicked", q); }},
        {"btnMenu_Max_clicked",
         [&](QObject* o) {
             return QMetaObject::invokeMethod(o, "btnMenu_Max_clicked", q, Q_ARG(bool, true));
         }},
        {"addDevice",
         [&](QObject* o) {
             return QMetaObject::invokeMethod(o, "addDevice", q, Q_ARG(DeviceContext*, context));
         }},
        {"deviceStatusChange",
         [&](QObject* o) {
             return QMetaObject::invokeMethod(o, "deviceStatusChange", q,
                                              Q_ARG(NotifyType, NotifyType(0)), Q_ARG(QVariant, 1),
                                              Q_ARG(QVariant, 2));
         }},
        {"removeDevice",
         [&](QObject* o) {
             return QMetaObject::invokeMethod(o, "removeDevice", q, Q_ARG(DeviceContext*, context));
         }},
        {"deviceAuthorized",
         [&](QObject* o) {
             return QMetaObject::invokeMethod(o, "deviceAuthorized", q,
                                              Q_ARG(DeviceContext*, context));
         }},
        {"showFirmwareUpgrade",
         [&](QObject* o) {
             return QMetaObject::invokeMethod(o, "showFirmwareUpgrade", q, Q_ARG(int, 0));
         }},
        {"onMeetingVoice",
         [&](QObject* o) {
             return QMetaObject::invokeMethod(o, "onMeetingVoice", q, Q_ARG(int, 5),
                                              Q_ARG(QString, QString()));
         }},
        {"detachDevice",
         [&](QObject* o) {
             return QMetaObject::invokeMethod(o, "detachDevice", q, Q_ARG(DeviceContext*, context));
         }},
        {"onStatusCodeChanged",
         [&](QObject* o) {
             return QMetaObject::invokeMethod(o, "onStatusCodeChanged", q,
                                              Q_ARG(DeviceContext*, context),
                                              Q_ARG(StatusCodeType, StatusCodeType(0)));
         }},
    };
    MetaCallCounter counter;
    window.installEventFilter(&counter);
    for (const Call& call : calls) {
        const int before = counter.count;
        ASSERT_TRUE(call.invoke(&window)) << call.slot;
        // Lets the loop deliver the posted call. A count above its old value shows that this call
        // arrived as a MetaCall event.
        EXPECT_TRUE(testsupport::waitUntil([&] { return counter.count > before; })) << call.slot;
    }
    // The typing asks for the current page view by name, directly.
    CefViewWidget* current = reinterpret_cast<CefViewWidget*>(&window);
    EXPECT_TRUE(QMetaObject::invokeMethod(&window, "currentWebView", Qt::DirectConnection,
                                          Q_RETURN_ARG(CefViewWidget*, current)));
    EXPECT_EQ(current, window.currentWebView());
    window.removeEventFilter(&counter);
}

TEST(WebMainWindow, ShortcutStartsTranslationOnKeyDownOfTheFirstSettingOnly) {
    WebMainWindow window;
    const int keyQ = qtKeyToVirtualKey.value(Qt::Key_Q);
    const int keyW = qtKeyToVirtualKey.value(Qt::Key_W);
    // 0x0100 is the key-down code and 0x0101 the release. With no contexts registered, nothing
    // matches.
    EXPECT_FALSE(window.onSystemShortcut(0x0100, keyQ, Qt::ControlModifier)); // no device

    ContextsInRunEnv env;
    DeviceContext first;
    DeviceContext second;
    BaseSetting firstSetting;
    BaseSetting secondSetting;
    secondSetting.snapshot_shortcut = QStringLiteral("Ctrl+W");
    first.setting = &firstSetting; // null dispatcher
    second.setting = &secondSetting;
    RecordingDispatcher dispatcher;
    second.functionImpl = &dispatcher;
    DeviceContext noSetting;
    env.add(QStringLiteral("a"), &noSetting);
    env.add(QStringLiteral("b"), &first);
    // The context without a setting has no shortcut to compare. Ctrl+Q matches first's default
    // setting, and second's Ctrl+W is the other candidate.
    env.add(QStringLiteral("c"), &second);

    // The press is taken even though first has no dispatcher, which would receive the call.
    EXPECT_TRUE(window.onSystemShortcut(0x0100, keyQ, Qt::ControlModifier)); // null dispatcher safe
    EXPECT_FALSE(window.onSystemShortcut(0x0101, keyQ, Qt::ControlModifier)); // release
    // Ctrl+W, the second setting's shortcut, is not taken; only the first setting is matched.
    EXPECT_FALSE(window.onSystemShortcut(0x0100, keyW, Qt::ControlModifier)); // second's setting
    EXPECT_FALSE(window.onSystemShortcut(0x0100, keyQ, Qt::NoModifier));
    EXPECT_FALSE(window.onSystemShortcut(0x0100, 0xFFFF, Qt::ControlModifier)); // unknown key
    EXPECT_TRUE(dispatcher.calls.isEmpty());

    first.functionImpl = &dispatcher;
    // Once first has the dispatcher, the same press records one translation call. Second shares
    // that dispatcher, but it never fired earlier, so the one recorded call is first's.
    EXPECT_TRUE(window.onSystemShortcut(0x0100, keyQ, Qt::ControlModifier));
    EXPECT_EQ(dispatcher.calls, QStringList{QStringLiteral("9/2/Start Snapshot Translation")});
    // Pointers to the stack objects are cleared before those objects end; the env guard then
    // empties the run environment.
    first.functionImpl = nullptr;
    second.functionImpl = nullptr;
    first.setting = nullptr;
    second.setting = nullptr;
}

/// Counts the wheel events that reach an object, after the application's filters.
class WheelCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Wheel)
            ++count;
        return false;
    }
    int count = 0;
};

void sendWheel(QWindow* target, int delta, Qt::KeyboardModifiers modifiers) {
    // A vertical wheel step at (50,50), sent synchronously to the native window, so the
    // application's handling happens before the counter's filter sees it.
    QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &wheel);
}

TEST(WebMainWindow, CtrlWheelOverTheActiveWindowZoomsTheCurrentPage) {
    testsupport::LogCapture& log = testsupport::LogCapture::instance();
    log.clear();
    WebMainWindow window;
    // Before the window is shown, onWheel refuses to zoom.
    EXPECT_FALSE(window.onWheel(120, Qt::ControlModifier)); // not shown
    // A blank page view is added and made current so the zoom has a target.
    auto* view = new CefViewWidget(QString(), nullptr, nullptr);
    window.webTabWidget()->setCurrentIndex(
        window.webTabWidget()->addTab(view, QStringLiteral("page")));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::activeWindow() == &window; }));
    ASSERT_EQ(window.currentWebView(), view);
    WheelCounter counter;
    window.windowHandle()->installEventFilter(&counter);

    const auto zoomLines = [&](const char* text) {
        return log.lines().filter(QString::fromLatin1(text)).size();
    };
    sendWheel(window.windowHandle(), 120, Qt::ControlModifier);
    EXPECT_TRUE(testsupport::waitUntil([&] { return zoomLines("zoom in. current:") == 1; }));
    // A delta of 0 logs a zoom out, so only a positive delta zooms in.
    sendWheel(window.windowHandle(), 0, Qt::ControlModifier);
    EXPECT_TRUE(testsupport::waitUntil([&] { return zoomLines("zoom out. current:") == 1; }));
    sendWheel(window.windowHandle(), 120, Qt::NoModifier);
    // The zoom does not swallow the events: both ctrl-wheel steps and the plain one reach the
    // window.
    EXPECT_EQ(counter.count, 3); // every event passes on

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::activeWindow() == &other; }));
    // With another window active, onWheel returns false. The later ctrl-wheel adds no zoom line,
    // yet it still reaches the window, which brings the count to 4.
    EXPECT_FALSE(window.onWheel(120, Qt::ControlModifier));
    sendWheel(window.windowHandle(), 120, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(zoomLines("zoom in. current:"), 1);
    EXPECT_EQ(counter.count, 4);
}

} // namespace
