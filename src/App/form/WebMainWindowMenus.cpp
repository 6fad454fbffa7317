// The main menu and the debug menu of the top-right panel, the panel's button wiring, the
// debug-mode switch and the debug entries: developer tools, test dialogs and pages, the
// low-battery simulation, the audio-file test of voice typing and the proxy test.
#include "form/WebMainWindow.h"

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
#include "form/dialog/PakageHelperDialog.h"
#include "form/dialog/TesterDialog.h"
#include "form/dialog/TesterEncryptDialog.h"
#include "form/dialog/TesterSentryDialog.h"
#include "form/dialog/TesterSpeedDialog.h"
#include "form/dialog/TesterWebServDialog.h"
#include "form/dialog/UsbOtaDialog.h"
#include "form/dialog/WebWindow.h"
#include "form/panel/WebWinTopLeftPanel.h"
#include "form/panel/WebWinTopRightPanel.h"
#include "form/webview/CefViewWidget.h"
#include "logic/businessLogic/AsrEngine/StreamingSpeech.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "qui/ExTabBar.h"
#include "qui/QUIHelper.h"
#include "qui/control/ImageSwitch.h"
#include "util/AppHelper.h"
#include "util/PluginLoader.h"

#include "ui_WebMainWindow.h"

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

constexpr int AudioTestStartDelayMs = 5000;
constexpr int AudioTestPollMs = 500;
constexpr int AudioTestRestartDelayMs = 2000;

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
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}
template <typename Dialog> void showTool() {
    showTool(new Dialog(nullptr));
}

/// Voice typing on or off on the first device of the run environment, when it has a
/// dispatcher.
void voiceTyping(int flag) {
    DeviceContext* context = RunEnv::findContext();
    if (!context || !context->functionImpl) {
        QLOG_DEBUG() << "Audio-file test: no device dispatcher, voice typing not switched";
        return;
    }
    context->functionImpl->invokeFunction(HM_Typing, PelorinFunctionFlags(flag), QString());
}

} // namespace

QStringList WebMainWindow::debugMenuTexts() {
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

void WebMainWindow::initMenu() {
    QToolButton* menuButton = topRightPanel->tbnMenu();
    auto* menu = new QMenu(menuButton);
    for (const MenuPage& page : menuPages()) {
        auto* action = new QAction(LangHelper::getUIString(QString::fromLatin1(page.key),
                                                           QString::fromUtf8(page.defaultTitle)),
                                   this);
        action->setData(QString::fromLatin1(page.key));
        menu->addAction(action);
        connect(action, SIGNAL(triggered(bool)), this, SLOT(onOpenMenu()));
    }
    menuButton->setMenu(menu);

    connect(topRightPanel->btnMin(), &QAbstractButton::clicked, this,
            qOverload<bool>(&IMainWindow::btnMenu_Min_clicked));
    connect(topRightPanel->btnExit(), &QAbstractButton::clicked, this,
            qOverload<bool>(&IMainWindow::btnMenu_Close_clicked));
    connect(topRightPanel->btnMax(), &QAbstractButton::clicked, this,
            &WebMainWindow::btnMenu_Max_clicked);
    connect(ui->barWidget->addButton(), SIGNAL(clicked(bool)), this, SLOT(btnMenu_Add_clicked()));
    connect(topRightPanel->cbEnable(), &ImageSwitch::checkedChanged, this,
            &WebMainWindow::adToggled);
    connect(topRightPanel->btnRefresh(), &QAbstractButton::clicked, this,
            &WebMainWindow::refreshPage);
}

void WebMainWindow::initDebugMenu() {
    QToolButton* debugButton = topRightPanel->tbnDebug();
    // The old actions stay children of the window; only the button lets them go.
    for (QAction* action : debugButton->actions())
        debugButton->removeAction(action);

    const QString mode = Configurations::get()->appConfig.enableDebugUI;
    QStringList texts;
    if (mode.contains(QLatin1String(DebugModeWord), Qt::CaseInsensitive)) {
        texts = debugMenuTexts();
    } else if (!mode.isEmpty()) {
        const QStringList all = debugMenuTexts();
        for (int index = 0; index < DebugEntryCount; ++index)
            texts << (index == DevTools || index == Tester || index == ProxyTest ? all.at(index)
                                                                                 : QString());
    }
    for (int index = 0; index < texts.size(); ++index) {
        if (texts.at(index).isEmpty())
            continue;
        auto* action = new QAction(texts.at(index), this);
        action->setData(index);
        debugButton->addAction(action);
        connect(action, SIGNAL(triggered(bool)), this, SLOT(onOpenDebugMenu()));
    }
}

void WebMainWindow::enableDebugMode(int) {
    Configurations::get()->appConfig.setEnableDebugUI(QStringLiteral("kvel") +
                                                      QLatin1String(DebugModeWord));
    initDebugMenu();
    QLOG_DEBUG() << " enable debug UI";
    topRightPanel->tbnDebug()->show();
}

void WebMainWindow::onOpenDebugMenu() {
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const int index = action->data().toInt();
    switch (index) {
    case DevTools:
        if (CefViewWidget* view = currentWebView())
            view->showDevTools();
        break;
    case Tester:
        showTool<TesterDialog>();
        break;
    case WebServer:
        showTool<TesterWebServDialog>();
        break;
    case AudioFileTest:
        if (!m_audioTestRunning) {
            m_audioTestRunning = true;
            if (!m_audioTestStart) {
                m_audioTestStart = new QTimer(this);
                m_audioTestStart->setSingleShot(true);
                m_audioTestStart->setInterval(AudioTestStartDelayMs);
                connect(m_audioTestStart, &QTimer::timeout, this,
                        &WebMainWindow::startAudioFileTest);
            }
            m_audioTestStart->start();
        } else {
            // A stop before the delay has passed also cancels the pending start: it would
            // leave the test input switched on for real voice typing.
            m_audioTestRunning = false;
            m_audioTestStart->stop();
            if (audioTestTimer)
                audioTestTimer->stop();
            Configurations::get()->appConfig.useTestData = false;
            voiceTyping(Flag_Off);
        }
        break;
    case TestPage: {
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
        const QString url =
            pageUrl(RunEnv::currentDevice, QStringLiteral("./%1/index.html#/navTab").arg("common"));
        QLOG_DEBUG() << "urlPath: " << url;
        auto* window = new WebWindow(url, QString(), RunEnv::currentDevice, nullptr);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->navigateToUrl(url);
        showPageWindow(window);
        break;
    }
    case LowBattery:
        if (m_nextBatteryWarning)
            emit lowBatteryWarning();
        else
            emit lowBatteryRecovery();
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
        if (Configurations::get()->appConfig.proxyList.isEmpty()) {
            QUIHelper::showMessageBox(QStringLiteral("代理列表为空，无法进行代理服务器连接测试！"),
                                      0);
            break;
        }
        ProxyTestInterface* tester = nullptr;
        try {
            tester = PluginLoader::proxyTester();
        } catch (const CommException& e) {
            QLOG_WARN() << "Proxy test: the plug-in is not available," << e.what();
        }
        startProxyTest(tester);
        break;
    }
    case GoogleAsr:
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

void WebMainWindow::startAudioFileTest() {
    Configurations::get()->appConfig.useTestData = true;
    voiceTyping(Flag_On);
    audioTestTimer = new QTimer;
    audioTestTimer->setInterval(AudioTestPollMs);
    connect(audioTestTimer, &QTimer::timeout, this, &WebMainWindow::pollAudioFileTest);
    audioTestTimer->start();
}

void WebMainWindow::pollAudioFileTest() {
    if (!m_audioRestartReady || !Configurations::get()->appConfig.testDataFinished)
        return;
    m_audioRestartReady = false;
    QTimer::singleShot(AudioTestRestartDelayMs, this, &WebMainWindow::restartAudioFileTest);
}

void WebMainWindow::restartAudioFileTest() {
    voiceTyping(Flag_On);
    m_audioRestartReady = true;
}

// --- the proxy test ---

QString WebMainWindow::proxyTestEngines() {
    // One group per engine account, in account order; the languages in catalogue order.
    QMap<QString, QVector<Languages::LanguageSetting*>> groups;
    for (Languages::LanguageSetting* setting :
         RunEnv::languages()->settingsOfCategory(Engines::ASR)) {
        if (setting && setting->engine && setting->param)
            groups[setting->engine->appId].append(setting);
    }
    QJsonArray engines;
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        const EngineConfig* engine = group.value().first()->engine;
        QJsonArray languages;
        for (const Languages::LanguageSetting* setting : group.value())
            languages.append(QJsonObject{{QStringLiteral("desc"), setting->param->uiName},
                                         {QStringLiteral("param"), setting->param->paramKey()}});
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
    return QString::fromUtf8(QJsonDocument(engines).toJson(QJsonDocument::Compact));
}

void WebMainWindow::startProxyTest(ProxyTestInterface* tester) {
    const QString engines = proxyTestEngines();
    QLOG_DEBUG() << "jsonString:"
                 << QString::fromUtf8(HttpRequest::HttpLogMask::maskJson(engines.toUtf8()));
    if (!tester)
        return;
    // One more connection on every use, each storing the same choice; the window may be gone
    // by the time the plug-in's dialog chooses.
    QPointer<WebMainWindow> window(this);
    connect(
        tester, &ProxyTestInterface::switchProxy, tester,
        [window](const QString& url) {
            if (window)
                window->onProxySwitched(url);
        },
        Qt::DirectConnection);
    tester->setEngineConfigs(engines);
    tester->setProxyList(Configurations::get()->appConfig.proxyList);
    tester->showTestDialog();
}

void WebMainWindow::onProxySwitched(QString url) {
    if (!url.isEmpty())
        Configurations::get()->appConfig.setProxyServer(url);
}
