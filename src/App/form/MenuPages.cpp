// The main menu and the debug menu of the top-right panel, the panel's button wiring, the
// debug-mode switch and the debug entries (developer tools, test dialogs and pages, the
// low-battery simulation, the audio-file test of voice typing and the proxy test), and the page
// windows: the menu pages in the one settings window, the file search and privacy windows, and
// the AI page windows that device logic hands in.
#include "form/MenuPages.h"

#include "CommException.h"
#include "HttpLogMask.h"
#include "LangHelper.h"
#include "ProxyTestInterface.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "config/language/EngineConfig.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "form/CurrentScreen.h"
#include "form/TrayMenu.h"
#include "form/WebMainWindow.h"
#include "form/dialog/PakageHelperDialog.h"
#include "form/dialog/TesterDialog.h"
#include "form/dialog/TesterEncryptDialog.h"
#include "form/dialog/TesterSentryDialog.h"
#include "form/dialog/TesterSpeedDialog.h"
#include "form/dialog/TesterWebServDialog.h"
#include "form/dialog/UsbOtaDialog.h"
#include "form/dialog/WebWindow.h"
#include "form/panel/WebWinTopRightPanel.h"
#include "form/webview/CefViewWidget.h"
#include "logic/businessLogic/AsrEngine/StreamingSpeech.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "qui/QUIHelper.h"
#include "qui/control/ImageSwitch.h"
#include "util/AppHelper.h"
#include "util/PluginLoader.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

// The audio-file test waits this long after its entry is chosen before switching voice typing on
// with test data. It then polls every half second whether the data has finished, and switches
// typing on again two seconds after each finish.
constexpr int AudioTestStartDelayMs = 5000;
constexpr int AudioTestPollMs = 500;
constexpr int AudioTestRestartDelayMs = 2000;

/// The data of the main menu's Quit: the tray action's key.
const char* const QuitKey = "quit";

// Each value is both the entry's index in debugMenuTexts() and the data its action carries, which
// openDebugEntry switches on. DebugEntryCount must equal the number of texts, for the partial
// debug mode reads all.at(index) for every index below it.
enum DebugEntry {
    DevTools = 0,
    Tester = 1,
    WebServer = 2,
    AudioFileTest = 3,
    TestPage = 4,
    Sentry = 5,
    TabSettings = 6,
    LowBattery = 7,
    Encrypt = 8,
    UsbFirmware = 9,
    SpeedTest = 10,
    ProxyTest = 11,
    GoogleAsr = 12,
    LanguagePull = 13,
    DebugEntryCount = 14
};

/// A developer dialog of its own, shown beside the window; it goes when it is closed.
void showTool(QDialog* dialog) {
    // The dialog is given no parent, so deleting it on close is what frees it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}
// Each call makes a new dialog, so choosing the same entry twice shows two of them.
template <typename Dialog> void showTool() {
    showTool(new Dialog(nullptr));
}

/// Voice typing on or off on the first device of the run environment, when it has a
/// dispatcher.
void voiceTyping(int flag) {
    // Without a device or dispatcher this only logs, so the test's flags and timers still change
    // while typing is left as it was.
    DeviceContext* context = RunEnv::findContext();
    if (!context || !context->functionImpl) {
        QLOG_DEBUG() << "Audio-file test: no device dispatcher, voice typing not switched";
        return;
    }
    // The caller's Flag_On or Flag_Off goes through as the function's flag, with no text.
    context->functionImpl->invokeFunction(HM_Typing, PelorinFunctionFlags(flag), QString());
}

/// A page of the program's own page folder: "./common/index.html#/<route>".
QString commonPage(const QString& route) {
    // Example: commonPage("settings") gives "./common/index.html#/settings"; callers hand this to
    // WebMainWindow::pageUrl together with the device.
    return QStringLiteral("./%1/index.html#/%2").arg(QStringLiteral("common"), route);
}

// The key is looked up in the loaded language, with the Chinese text, read as UTF-8, given as the
// default.
QString title(const char* key, const char* chineseDefault) {
    return LangHelper::getUIString(QString::fromLatin1(key), QString::fromUtf8(chineseDefault));
}

/// The kept window, made on first use with the first address and no script types. Every
/// opening hands it the device shown now: pages go to that device's addresses, and a device
/// that left since the window was made must not stay behind in it.
WebWindow* keptWindow(WebWindow*& window, const QString& address) {
    // The pointer is taken by reference, so the main window's member holds the window made here.
    // On later calls the address is not used and only the device is rebound, so every caller
    // navigates the window itself.
    if (!window)
        window = new WebWindow(address, QString(), RunEnv::currentDevice, nullptr);
    else
        window->setContext(RunEnv::currentDevice);
    return window;
}

} // namespace

// Only a reference is kept, so the window must outlive this object.
MenuPages::MenuPages(WebMainWindow& window) : m_window(window) {}

// Built once on first call and kept; the list order is the menu order, and each key serves both as
// the language key of the title and as the action's data.
const QVector<MenuPages::MenuPage>& MenuPages::menuPages() {
    static const QVector<MenuPage> pages = {
        {"rjsz", "settings", "软件设置"},
        {"jszc", "service", "技术支持"},
        {"yjfk", "feedback", "意见反馈"},
        {"ztxx", "checkStatusList", "状态信息"},
    };
    return pages;
}

// The order must follow DebugEntry, since an action's index picks both its text here and its case
// in openDebugEntry.
QStringList MenuPages::debugMenuTexts() {
    return {
        QStringLiteral("内置浏览器开发工具(Chrome Dev Tool)"),
        QStringLiteral("开发测试工具"),
        QStringLiteral("服务器设置页面"),
        QStringLiteral("使用音频文件测试"),
        QStringLiteral("综合信息页面"),
        QStringLiteral("Sentry 测试"),
        QStringLiteral("tab设置"),
        QStringLiteral("低电量告警"),
        QStringLiteral("AES加密解密"),
        QStringLiteral("有线固件升级"),
        QStringLiteral("应用服务器连接测试"),
        QStringLiteral("代理服务器测试"),
        QStringLiteral("Google ASR test"),
        QStringLiteral("国际化资源拉取"),
    };
}

// --- the menus ---

void MenuPages::initMenu(QPushButton* addButton) {
    WebWinTopRightPanel* panel = m_window.rightPanel();
    QToolButton* menuButton = panel->tbnMenu();
    // The menu is a child of the menu button and goes away with it.
    auto* menu = new QMenu(menuButton);
    for (const MenuPage& page : menuPages()) {
        // Actions are children of the window and reach onOpenMenu by name; the key set as data is
        // what openMenuPage later matches against menuPages().
        auto* action = new QAction(LangHelper::getUIString(QString::fromLatin1(page.key),
                                                           QString::fromUtf8(page.defaultTitle)),
                                   &m_window);
        action->setData(QString::fromLatin1(page.key));
        menu->addAction(action);
        QObject::connect(action, SIGNAL(triggered(bool)), &m_window, SLOT(onOpenMenu()));
    }
    menuButton->setMenu(menu);
    m_menu = menu;
    // Quit is made once and is not added here; updateQuitEntry decides whether it sits in the
    // menu, as the tray host comes and goes.
    m_quit = new QAction(entryText(QString::fromLatin1(QuitKey)), &m_window);
    m_quit->setData(QString::fromLatin1(QuitKey));
    QObject::connect(m_quit, &QAction::triggered, &m_window,
                     qOverload<bool>(&IMainWindow::quitApplication));
    // The Quit action is the connection's context, so the update stops once the action is deleted.
    QObject::connect(&m_window, &IMainWindow::trayHostChanged, m_quit,
                     [this] { updateQuitEntry(); });
    // Called once at build time so the menu matches the tray host's state at start-up.
    updateQuitEntry();

    // qOverload picks the bool overloads of the window's slots, so the clicked signal's checked
    // argument is passed through.
    QObject::connect(panel->btnMin(), &QAbstractButton::clicked, &m_window,
                     qOverload<bool>(&IMainWindow::btnMenu_Min_clicked));
    QObject::connect(panel->btnExit(), &QAbstractButton::clicked, &m_window,
                     qOverload<bool>(&IMainWindow::btnMenu_Close_clicked));
    QObject::connect(panel->btnMax(), &QAbstractButton::clicked, &m_window,
                     &WebMainWindow::btnMenu_Max_clicked);
    QObject::connect(addButton, SIGNAL(clicked(bool)), &m_window, SLOT(btnMenu_Add_clicked()));
    QObject::connect(panel->cbEnable(), &ImageSwitch::checkedChanged, &m_window,
                     &WebMainWindow::adToggled);
    QObject::connect(panel->btnRefresh(), &QAbstractButton::clicked, &m_window,
                     &WebMainWindow::refreshPage);
}

void MenuPages::updateQuitEntry() {
    // Before initMenu has run both pointers are null and there is nothing to update.
    if (!m_menu || !m_quit)
        return;
    // The text is refreshed on every call, so a language loaded since the last call is used
    // whether or not the entry is added now.
    m_quit->setText(entryText(QString::fromLatin1(QuitKey)));
    // Checked before adding, so repeated calls without a tray host never add Quit a second time.
    const bool shown = m_menu->actions().contains(m_quit);
    if (TrayMenu::hostRunning())
        m_menu->removeAction(m_quit);
    else if (!shown)
        m_menu->addAction(m_quit);
}

// Example: the key "rjsz" is looked up with "rjsz" itself as default, while "quit" takes the
// tray's Quit text instead.
QString MenuPages::entryText(const QString& key) {
    // The pages' keys are their own defaults; Quit reads as in the tray.
    if (key == QLatin1String(QuitKey))
        return TrayMenu::actionText(IMainWindow::QuitAction);
    return LangHelper::getUIString(key, key);
}

void MenuPages::initDebugMenu() {
    QToolButton* debugButton = m_window.rightPanel()->tbnDebug();
    // The old actions stay children of the window; only the button lets them go.
    for (QAction* action : debugButton->actions())
        debugButton->removeAction(action);

    // Three cases by the stored string: containing DebugModeWord in any case gives all fourteen
    // entries; any other non-empty value gives only developer tools, the tester and the proxy
    // test; an empty value gives no entries at all.
    const QString mode = Configurations::get()->appConfig.enableDebugUI;
    QStringList texts;
    if (mode.contains(QLatin1String(WebMainWindow::DebugModeWord), Qt::CaseInsensitive)) {
        texts = debugMenuTexts();
    } else if (!mode.isEmpty()) {
        const QStringList all = debugMenuTexts();
        // Unused entries become empty strings rather than being dropped, so every text keeps its
        // DebugEntry index.
        for (int index = 0; index < DebugEntryCount; ++index)
            texts << (index == DevTools || index == Tester || index == ProxyTest ? all.at(index)
                                                                                 : QString());
    }
    for (int index = 0; index < texts.size(); ++index) {
        // Empty texts are skipped, but the index of each remaining entry still matches its
        // DebugEntry value.
        if (texts.at(index).isEmpty())
            continue;
        auto* action = new QAction(texts.at(index), &m_window);
        // The index stored as data is the value openDebugEntry switches on.
        action->setData(index);
        debugButton->addAction(action);
        QObject::connect(action, SIGNAL(triggered(bool)), &m_window, SLOT(onOpenDebugMenu()));
    }
}

void MenuPages::enableDebugMode() {
    // Example: the stored value is "kvel" followed by DebugModeWord, which contains the word and
    // so gives the full menu in initDebugMenu, now and on later starts.
    Configurations::get()->appConfig.setEnableDebugUI(QStringLiteral("kvel") +
                                                      QLatin1String(WebMainWindow::DebugModeWord));
    initDebugMenu();
    QLOG_DEBUG() << " enable debug UI";
    m_window.rightPanel()->tbnDebug()->show();
}

void MenuPages::openDebugEntry(const QAction* action) {
    if (!action)
        return;
    // Data that is no number reads as 0 and opens the developer tools; indexes outside the enum
    // reach default and do nothing.
    const int index = action->data().toInt();
    switch (index) {
    case DevTools:
        if (CefViewWidget* view = m_window.currentWebView())
            view->showDevTools();
        break;
    case Tester:
        showTool<TesterDialog>();
        break;
    case WebServer:
        showTool<TesterWebServDialog>();
        break;
    case AudioFileTest:
        // The entry toggles: the first choice arms the delayed start, the next one stops the test.
        if (!m_audioTestRunning) {
            m_audioTestRunning = true;
            // The start timer is made once, as a child of the window, and reused by every later
            // run.
            if (!m_audioTestStart) {
                m_audioTestStart = new QTimer(&m_window);
                m_audioTestStart->setSingleShot(true);
                m_audioTestStart->setInterval(AudioTestStartDelayMs);
                QObject::connect(m_audioTestStart, &QTimer::timeout, &m_window,
                                 &WebMainWindow::startAudioFileTest);
            }
            m_audioTestStart->start();
        } else {
            // A stop before the delay has passed also cancels the pending start: it would
            // leave the test input switched on for real voice typing.
            m_audioTestRunning = false;
            // The start timer always exists here, because the running flag is only set on the
            // branch that creates it.
            m_audioTestStart->stop();
            // The poll timer is null when the test is stopped before the delayed start has fired.
            if (m_window.audioTestTimer)
                m_window.audioTestTimer->stop();
            // Test data is switched off before voice typing is, and the typing switch is skipped
            // when no device has a dispatcher.
            Configurations::get()->appConfig.useTestData = false;
            voiceTyping(Flag_Off);
        }
        break;
    case TestPage: {
        // Each choice opens a new window with no parent, deleted on close, that loads a file under
        // the program's data path rather than an address from pageUrl.
        auto* window = new WebWindow(QString(), QString(), RunEnv::currentDevice, nullptr);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->navigateToUrl(AppHelper::instance()->GetAppDataPath() +
                              QStringLiteral("/assets/html/common/index.html?/test "));
        window->show();
        break;
    }
    case Sentry:
        showTool<TesterSentryDialog>();
        break;
    case TabSettings: {
        // Unlike the kept settings window, each choice makes a new window, and the device's
        // address comes from pageUrl.
        const QString url = WebMainWindow::pageUrl(
            RunEnv::currentDevice, QStringLiteral("./%1/index.html#/navTab").arg("common"));
        QLOG_DEBUG() << "urlPath: " << url;
        auto* window = new WebWindow(url, QString(), RunEnv::currentDevice, nullptr);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->navigateToUrl(url);
        showPageWindow(window);
        break;
    }
    case LowBattery:
        // Successive choices alternate: the first emits the warning, the second the recovery, and
        // so on.
        if (m_nextBatteryWarning)
            emit m_window.lowBatteryWarning();
        else
            emit m_window.lowBatteryRecovery();
        m_nextBatteryWarning = !m_nextBatteryWarning;
        break;
    case Encrypt:
        showTool<TesterEncryptDialog>();
        break;
    case UsbFirmware:
        showTool<UsbOtaDialog>();
        break;
    case SpeedTest:
        showTool<TesterSpeedDialog>();
        break;
    case ProxyTest: {
        // With an empty proxy list the user only gets a message, and the plug-in is never loaded.
        if (Configurations::get()->appConfig.proxyList.isEmpty()) {
            QUIHelper::showMessageBox(QStringLiteral("代理列表为空，无法进行代理服务器连接测试！"),
                                      0);
            break;
        }
        ProxyTestInterface* tester = nullptr;
        // When the plug-in cannot be loaded, tester stays null; startProxyTest still builds and
        // logs the engine list, then returns.
        try {
            tester = PluginLoader::proxyTester();
        } catch (const CommException& e) {
            QLOG_WARN() << "Proxy test: the plug-in is not available," << e.what();
        }
        startProxyTest(tester);
        break;
    }
    case GoogleAsr:
        // Without a streaming-speech instance nothing is shown; otherwise its tester dialog is
        // shown and deleted on close like the other tools.
        if (StreamingSpeech* streaming = StreamingSpeech::instance())
            showTool(streaming->createTester(nullptr));
        break;
    case LanguagePull:
        showTool<PakageHelperDialog>();
        break;
    default:
        break;
    }
}

// --- the audio-file test ---

void MenuPages::startAudioFileTest() {
    // Test data is switched on before voice typing, so the typing started here reads from it.
    Configurations::get()->appConfig.useTestData = true;
    voiceTyping(Flag_On);
    // The poll timer is kept in the window, where a stop of the test reaches it.
    m_window.audioTestTimer = new QTimer;
    m_window.audioTestTimer->setInterval(AudioTestPollMs);
    QObject::connect(m_window.audioTestTimer, &QTimer::timeout, &m_window,
                     &WebMainWindow::pollAudioFileTest);
    m_window.audioTestTimer->start();
}

void MenuPages::pollAudioFileTest() {
    // m_audioRestartReady lets only one restart be pending while testDataFinished stays true; it
    // is cleared here and set again by restartAudioFileTest once the delay has passed.
    if (!m_audioRestartReady || !Configurations::get()->appConfig.testDataFinished)
        return;
    m_audioRestartReady = false;
    // The window is the single shot's context, so the restart is dropped if the window is gone by
    // then.
    QTimer::singleShot(AudioTestRestartDelayMs, &m_window, &WebMainWindow::restartAudioFileTest);
}

void MenuPages::restartAudioFileTest() {
    voiceTyping(Flag_On);
    // Set only after typing is switched on again, so a poll that comes before this cannot schedule
    // a second restart.
    m_audioRestartReady = true;
}

// --- the proxy test ---

QString MenuPages::proxyTestEngines() {
    // One group per engine account, in account order; the languages in catalogue order.
    QMap<QString, QVector<Languages::LanguageSetting*>> groups;
    for (Languages::LanguageSetting* setting :
         RunEnv::languages()->settingsOfCategory(Engines::ASR)) {
        // Settings without engine or parameter are skipped, so no group is ever made empty.
        if (setting && setting->engine && setting->param)
            groups[setting->engine->appId].append(setting);
    }
    QJsonArray engines;
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        // The engine's fields are read from the group's first setting, since all members share one
        // account.
        const EngineConfig* engine = group.value().first()->engine;
        QJsonArray languages;
        // Example: two languages served by one account give a single engine object whose "lang"
        // array holds two objects, each with "desc" and "param".
        for (const Languages::LanguageSetting* setting : group.value())
            languages.append(QJsonObject{{QStringLiteral("desc"), setting->param->uiName},
                                         {QStringLiteral("param"), setting->param->paramKey()}});
        // The object carries the account's key and secret, which is why the list is masked before
        // it is logged.
        engines.append(QJsonObject{
            {QStringLiteral("desc"), engine->desc},
            {QStringLiteral("type"), int(engine->type)},
            {QStringLiteral("appId"), engine->appId},
            {QStringLiteral("appKey"), engine->appKey},
            {QStringLiteral("appSecret"), engine->appSecret},
            {QStringLiteral("url"), engine->getUrl(0)},
            {QStringLiteral("lang"), languages},
        });
    }
    // The array is written as compact JSON, which the plug-in receives as a string.
    return QString::fromUtf8(QJsonDocument(engines).toJson(QJsonDocument::Compact));
}

void MenuPages::startProxyTest(ProxyTestInterface* tester) {
    // The list is built and logged even when no tester could be loaded.
    const QString engines = proxyTestEngines();
    QLOG_DEBUG() << "jsonString:"
                 << QString::fromUtf8(HttpRequest::HttpLogMask::maskJson(engines.toUtf8()));
    if (!tester)
        return;
    // One more connection on every use, each storing the same choice; the window may be gone
    // by the time the plug-in's dialog chooses.
    QPointer<WebMainWindow> window(&m_window);
    // The tester is the connection's context, and the direct connection runs the lambda on
    // whichever thread emits switchProxy.
    QObject::connect(
        tester, &ProxyTestInterface::switchProxy, tester,
        [window](const QString& url) {
            if (window)
                window->onProxySwitched(url);
        },
        Qt::DirectConnection);
    // The engine list and the proxy list are set before the dialog is shown.
    tester->setEngineConfigs(engines);
    tester->setProxyList(Configurations::get()->appConfig.proxyList);
    tester->showTestDialog();
}

void MenuPages::storeProxy(const QString& url) {
    // An empty choice leaves the stored proxy as it was.
    if (!url.isEmpty())
        Configurations::get()->appConfig.setProxyServer(url);
}

// --- the page windows ---

void MenuPages::showPageWindow(WebWindow* window) {
    if (window)
        presentPageWindow(window);
}

void MenuPages::openSettingsPage(const QString& path, const QString& pageTitle) {
    // The same address both makes the window on first use and is loaded into it on every call.
    const QString address = WebMainWindow::pageUrl(RunEnv::currentDevice, path);
    WebWindow* window = keptWindow(m_window.settingsWindow, address);
    window->navigateToUrl(address);
    window->setTitle(pageTitle);
    showPageWindow(window);
}

void MenuPages::releasePageWindows(DeviceContext* context) {
    // Only the three kept windows are checked; a window holding another device keeps that device.
    for (WebWindow* window :
         {m_window.settingsWindow, m_window.searchWindow, m_window.privacyWindow}) {
        if (window && window->context() == context)
            window->setContext(nullptr);
    }
}

void MenuPages::openSettings() {
    openSettingsPage(commonPage(QStringLiteral("settings")), title("rjsz", "软件设置"));
}

void MenuPages::openDeviceSettings() {
    openSettingsPage(commonPage(QStringLiteral("deviceSettings")),
                     title("i18n_menuBtn_tips", "设置"));
}

void MenuPages::openTabSettings() {
    // The route comes from the product's aiCollection, so each product opens its own tab page.
    DeviceContext* device = RunEnv::currentDevice;
    if (!device || !device->productInfo) {
        QLOG_DEBUG() << "btnMenu_Add_clicked: no device, no tab settings";
        return;
    }
    openSettingsPage(commonPage(device->productInfo->aiCollection),
                     title("i18n_addtab_setting", "标签设置"));
}

void MenuPages::openMenuPage(const QAction* action) {
    // A missing action gives an empty key, which matches no page; the settings window is still
    // made, its button icon is reset and nothing is shown.
    const QString key = action ? action->data().toString() : QString();
    WebWindow* window = keptWindow(
        m_window.settingsWindow,
        WebMainWindow::pageUrl(RunEnv::currentDevice, commonPage(QStringLiteral("settings"))));
    window->resetMaxButtonIcon();
    for (const MenuPage& page : menuPages()) {
        if (key != QLatin1String(page.key))
            continue;
        window->navigateToUrl(WebMainWindow::pageUrl(RunEnv::currentDevice,
                                                     commonPage(QString::fromLatin1(page.route))));
        window->setTitle(title(page.key, page.defaultTitle));
        showPageWindow(window);
        return;
    }
    QLOG_DEBUG() << "onOpenMenu: no page for" << key;
}

void MenuPages::openFramelessPage(WebWindow*& window, const QString& address,
                                  const QString& pageTitle, bool modal) {
    // The returned pointer is not needed, since keptWindow has already stored it in window.
    keptWindow(window, address);
    window->resetMaxButtonIcon();
    window->navigateToUrl(address);
    window->setTitle(pageTitle);
    // Flags are set on every opening; in Qt, setting window flags hides a shown widget, so the
    // show at the end is needed even when the window was already open.
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window->setTitleBarVisible(false);
    // Modality is set only for the modal case and never cleared, which holds because the search
    // and privacy pages each keep their own window.
    if (modal)
        window->setWindowModality(Qt::ApplicationModal);
    showPageWindow(window);
}

void MenuPages::openSearch() {
    openFramelessPage(
        m_window.searchWindow,
        WebMainWindow::pageUrl(RunEnv::currentDevice, commonPage(QStringLiteral("superSearch"))),
        title("i18n_everything", "超级搜索"), false);
}

void MenuPages::openPrivacy() {
    const QString address =
        WebMainWindow::pageUrl(RunEnv::currentDevice, commonPage(QStringLiteral("privacy")));
    QLOG_DEBUG() << "onOpenPrivacy " << address;
    openFramelessPage(m_window.privacyWindow, address, title("i18n_privacy", "隐私协议"), true);
}

void MenuPages::showAiDialog(WebWindow* dialog, const QString& url) {
    // The centre is taken before the null check, from the screen under the cursor.
    const QPoint centre = cursorScreenArea().center();
    if (!dialog)
        return;
    dialog->navigateToUrl(url);
    // A shown window keeps its place and is only un-minimised and raised; a hidden one is centred
    // on that screen at its own size.
    if (dialog->isVisible()) {
        if (dialog->windowState() == Qt::WindowMinimized)
            dialog->setWindowState(Qt::WindowNoState);
        dialog->activateWindow();
    } else {
        QRect frame = dialog->geometry();
        frame.moveCenter(centre);
        dialog->move(frame.topLeft());
        dialog->show();
    }
    // Focus is given after the window is shown or activated, whichever happened.
    dialog->webjs_setFocus();
}
