#include "startup/StartupSequence.h"

#include "CommException.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "TUI.h"
#include "Util.h"
#include "WinRtBleDevice.h"
#include "config/BuildDefaults.h"
#include "config/Configurations.h"
#include "config/DeviceConfigHelper.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceListener.h"
#include "form/WebMainWindow.h"
#include "form/dialog/PakageHelperDialog.h"
#include "form/dialog/WebWindow.h"
#include "form/webview/BrowserEngine.h"
#include "logic/businessLogic/AudioRecordSave.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/SaveGate.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "logic/common/DeiveStatus.h"
#include "qui/FileIconEngine.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "startup/AppInit.h"
#include "startup/CrashHandler.h"
#include "startup/DeviceSearchRetry.h"
#include "startup/DisplayLoss.h"
#include "startup/QuitRoutine.h"
#include "startup/SharedPages.h"
#include "startup/SingleInstance.h"
#include "startup/UiLanguage.h"
#include "systems/OsHelper.h"
#include "systems/OsHelperWin.h"
#include "systems/PrivateFiles.h"
#include "systems/XErrorTrap.h"
#include "systems/XdgDesktopLauncher.h"
#include "util/AppHelper.h"
#include "util/HiddenStart.h"
#include "util/SpeedTestHelper.h"
#include "util/UpgradeHelper.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <hidapi.h>

#include <cstdio>
#include <exception>

namespace {

AppConfig& settings() {
    return Configurations::get()->appConfig;
}

} // namespace

StartupSequence::StartupSequence(int& argc, char** argv) : m_argc(argc), m_argv(argv) {
    buildSteps();
}

StartupSequence::~StartupSequence() {
    // The reverse order of creation: window, pages, font, server and lock, browser, options,
    // application.
    if (m_window && AppHelper::instance()->mainWindow() == m_window.data())
        AppHelper::instance()->setMainWindow(nullptr);
    delete m_window.data();
    // Pop-ups, developer tools and page windows still open, or closed just now: the browser
    // profile goes with the application object and must outlive every page on it.
    BrowserEngine::releasePages();
    m_font.reset();
    m_instance.reset();
    m_ownApp.reset();
}

void StartupSequence::prepareProcess() {
    CrashHandler::install();
    // Settings, lists, logs and the record store hold private data: nothing we make is for
    // other users.
    PrivateFiles::restrictUmask();
    // What the user opens from here is theirs: it starts with the umask they started us with.
    XdgDesktopLauncher::takeDesktopServices();
}

void StartupSequence::add(std::vector<Step>& list, const char* name, StepBody body) {
    list.push_back(Step{QString::fromLatin1(name), std::move(body)});
}

QStringList StartupSequence::preGuardStepNames() const {
    QStringList names;
    for (const Step& step : m_preGuard)
        names << step.name;
    return names;
}

QStringList StartupSequence::guardedStepNames() const {
    QStringList names;
    for (const Step& step : m_guarded)
        names << step.name;
    return names;
}

bool StartupSequence::replaceStep(const QString& name, const StepBody& body) {
    for (std::vector<Step>* list : {&m_preGuard, &m_guarded}) {
        for (Step& step : *list) {
            if (step.name == name) {
                step.body = body;
                return true;
            }
        }
    }
    return false;
}

std::optional<int> StartupSequence::runSteps(std::vector<Step>& steps) {
    for (Step& step : steps) {
        m_ran << step.name;
        if (std::optional<int> code = step.body())
            return code;
    }
    return std::nullopt;
}

int StartupSequence::run() {
    prepareProcess();
    if (!QCoreApplication::instance())
        m_ownApp = std::make_unique<QApplication>(m_argc, m_argv);
    // A session logout's SIGTERM must save and release like any other quit, not kill us.
    QuitRoutine::install();
    // Nor may the end of the X session end us in the middle of that quit.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        XErrorTrap::catchConnectionLoss();
        displayloss::install();
    }
    if (std::optional<int> code = runSteps(m_preGuard))
        return *code;
    const int code = runGuarded();
    // A save the quit could not wait for uses the logger, the settings and the application
    // object: it stops before they go with the return. One that does not stop in time keeps
    // using them, so the process ends at once, without them going.
    const QStringList left = SaveGate::close();
    if (!left.isEmpty())
        SaveGate::endProcessNow(code, left);
    return code;
}

int StartupSequence::runGuarded() {
    try {
        if (std::optional<int> code = runSteps(m_guarded))
            return *code;
        return 0;
    } catch (const std::exception& error) {
        QLOG_FATAL() << "Exception Happen!!" << error.what();
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
    m_options = StartupOptions();
    return ExceptionExitCode;
}

void StartupSequence::buildSteps() {
    add(m_preGuard, "application identity", [] {
        // The name keys the instance lock, the local server, the data folder and the window
        // class: it is the program's own, not whatever name it was started under.
        QCoreApplication::setApplicationName(QStringLiteral("Tavrel"));
        // The version names crash files and update checks.
        QCoreApplication::setApplicationVersion(QStringLiteral(PELORIN_VERSION));
        // The program's icon at the sizes it ships; the menu entry's theme icon is the same. Its
        // files are read when a window first shows it.
        QList<FileIconEngine::File> files;
        for (int size : {16, 32, 48, 64, 128, 256})
            files.append({QStringLiteral(":/logo/pelorin-%1.png").arg(size), QSize(size, size)});
        QApplication::setWindowIcon(FileIconEngine::icon(files));
        return std::nullopt;
    });
    add(m_preGuard, "text codec", [] {
        QUIHelper::setCode(true);
        return std::nullopt;
    });
    add(m_preGuard, "settings and logging", [this] { return initSettings(); });
    add(m_preGuard, "command line", [this] { return readCommandLine(); });
    add(m_preGuard, "resource pull", [this] { return resourcePull(); });
    add(m_preGuard, "speech environment", [this] { return speechEnvironment(); });
    add(m_preGuard, "URL scheme", [this] { return urlScheme(); });

    // A start that ends because another instance runs must touch nothing that instance owns:
    // the probe and the lock come before the first-run steps and the cache clearing.
    add(m_guarded, "single-instance probe", [this] { return probeInstance(); });
    add(m_guarded, "instance lock", [this] { return lockInstance(); });
    add(m_guarded, "first run", [this] { return firstRun(); });
    add(m_guarded, "cache clearing", [this] { return clearCache(); });
    add(m_guarded, "local update package", [] { return localUpdatePackage(); });
    add(m_guarded, "update check", [] {
        QLOG_DEBUG() << "start-up: update check in" << UpdateCheckDelayMs << "ms";
        UpgradeHelper* helper = UpgradeHelper::instance();
        QTimer::singleShot(UpdateCheckDelayMs, helper,
                           [helper] { helper->checkUpdate(true, true); });
        return std::nullopt;
    });
    add(m_guarded, "local services", [] {
        QLOG_INFO() << "初始化Rest和Socket服务(未开启)";
        return std::nullopt;
    });
    add(m_guarded, "shared pages", [] {
        SharedPages::apply();
        return std::nullopt;
    });
    add(m_guarded, "UI language", [] {
        UiLanguage::apply();
        return std::nullopt;
    });
    add(m_guarded, "browser configuration", [this] { return browserConfiguration(); });
    add(m_guarded, "browser context", [this] { return browserContext(); });
    add(m_guarded, "language catalogue", [] {
        // Finding the area is a backend request, which a hidden start leaves until its loop
        // serves.
        Languages* languages = RunEnv::languages();
        if (languages->selectEdition(QString(), false))
            HiddenStart::runWhenIdle(qApp, [languages] { languages->queryUserArea(nullptr); });
        return std::nullopt;
    });
    add(m_guarded, "local server", [this] {
        m_instance->listen();
        return std::nullopt;
    });
    add(m_guarded, "UI texts", [] {
        TUI::initTranslations();
        return std::nullopt;
    });
    add(m_guarded, "device configuration", [this] { return deviceConfiguration(); });
    add(m_guarded, "event filter", [] {
        QLOG_INFO() << "开始初始化事件处理...";
        AppInit::instance()->start();
        return std::nullopt;
    });
    add(m_guarded, "font", [this] {
        QLOG_INFO() << "设置字体...";
        // fontconfig substitutes a family the system lacks.
        m_font = std::make_unique<QFont>(QUIHelper::fontName, 9, -1, false);
        QApplication::setFont(*m_font);
        return std::nullopt;
    });
    add(m_guarded, "meta types", [] {
        registerMetaTypes();
        return std::nullopt;
    });
    add(m_guarded, "main window", [this] {
        QLOG_INFO() << "创建主窗体...";
        // From here the program lives in the tray: with the main window hidden, closing the
        // last window shown (a page window, a tool dialog, a message box answered) must not
        // end it past its quit sequence, which alone saves and releases. That sequence and the
        // restarts leave the event loop themselves. The resource-pull roads never come here:
        // their dialog or their timer ends them as before.
        QApplication::setQuitOnLastWindowClosed(false);
        m_window = new WebMainWindow;
        AppHelper::instance()->setMainWindow(m_window.data());
        return std::nullopt;
    });
    add(m_guarded, "activation", [this] {
        m_instance->acceptActivation(
            [] { return qobject_cast<QWidget*>(AppHelper::instance()->mainWindow()); });
        return std::nullopt;
    });
    add(m_guarded, "window visibility", [this] {
        Toast::instance()->setSuppressed(RunEnv::startHidden);
        if (RunEnv::startHidden)
            m_window->hide();
        else
            m_window->show();
        return std::nullopt;
    });
    add(m_guarded, "monitor connections", [this] {
        WebMainWindow* window = m_window.data();
        QObject::connect(hidMonitor(), &HidMonitor::newDevice, window, &WebMainWindow::addDevice);
        QObject::connect(hidMonitor(), &HidMonitor::removeDevice, window,
                         &WebMainWindow::removeDevice);
        BlueToothMonitor* bluetooth = RunEnv::blueToothMonitor();
        QObject::connect(bluetooth, &BlueToothMonitor::newDevice, window,
                         &WebMainWindow::addDevice);
        QObject::connect(bluetooth, &BlueToothMonitor::deleteDevice, window,
                         &WebMainWindow::removeDevice);
        // Recordings whose save the last quit could not wait for go out once the loop runs,
        // and at a login. Queued on the application, not the window: a queued call to a hidden
        // start's window builds its widgets at the loop's first pass, before the instance
        // socket is served.
        AudioRecordSave::takeUpLeftovers(qApp);
        return std::nullopt;
    });
    add(m_guarded, "device scan", [this] { return deviceScan(); });
    add(m_guarded, "device search retry", [this] { return deviceSearchRetry(); });
    add(m_guarded, "event loop", [] { return std::optional<int>(QApplication::exec()); });
}

std::optional<int> StartupSequence::initSettings() {
    settings().init();
    QLOG_INFO() << "初始化日志和App配置完成...";
    const QString dataRoot = AppHelper::instance()->GetAppDataPath();
    CrashHandler::prepare(dataRoot, QCoreApplication::applicationName(),
                          UpgradeHelper::instance()->currentVersion());
    const QString logFile = dataRoot + QStringLiteral("/logs/log.txt");
    std::printf("Tavrel: logging to %s\n", qPrintable(QDir::toNativeSeparators(logFile)));
    std::fflush(stdout);
    return std::nullopt;
}

std::optional<int> StartupSequence::readCommandLine() {
    RunEnv::startHidden = false;
    m_options = StartupOptions::parse(QCoreApplication::arguments());
    RunEnv::startHidden = m_options.hidden;
    QLOG_DEBUG() << "tenantName" << m_options.tenantName;
    return std::nullopt;
}

std::optional<int> StartupSequence::resourcePull() {
    const StartupOptions::Road road = m_options.road();
    if (road == StartupOptions::Road::Normal)
        return std::nullopt;
    QLOG_INFO() << "仅用于获取云端资源, 包括国际化和配置";
    if (road == StartupOptions::Road::ResourcePullWindow) {
        auto* window = new PakageHelperDialog();
        window->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(window, &QObject::destroyed, qApp, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        window->setDevice(m_options.vid, m_options.pid, m_options.model, m_options.usagePage,
                          m_options.tenantName);
        window->show();
        return QApplication::exec();
    }
    PakageHelperDialog::retrieveResources(m_options.vid, m_options.pid, m_options.model,
                                          m_options.tenantName);
    Toast::instance()->show(0, QStringLiteral("拉取资源, 请等待"), ResourcePullTimeoutMs);
    QTimer::singleShot(ResourcePullTimeoutMs, [] {
        QLOG_DEBUG() << "拉取资源无UI模式下, 超时退出";
        QCoreApplication::exit(0);
    });
    return QApplication::exec();
}

std::optional<int> StartupSequence::speechEnvironment() {
    OsHelperWin* os = OsHelper::instance();
    if (!os->checkGoogleAsrEnvironment()) {
        if (os->SetEnvVariable(QStringLiteral("GRPC_DEFAULT_SSL_ROOTS_FILE_PATH"),
                               AppHelper::applicationDirPath() + QStringLiteral("/roots.pem")))
            QLOG_WARN() << "Success to set environment variable.\n";
        else
            QLOG_WARN() << "Failed to set environment variable.";
    }
    if (settings().googleAsrUseProxy) {
        QLOG_DEBUG() << "启用访问Google的代理服务器 ...";
        const QString host = QStringLiteral(PELORIN_GOOGLE_ASR_PROXY_HOST);
        if (host.isEmpty()) {
            QLOG_WARN() << "Google speech proxy host not configured; no proxy set";
        } else if (!os->SetEnvVariable(QStringLiteral("GRPC_PROXY"),
                                       QStringLiteral("http://%1:9199").arg(host))) {
            QLOG_WARN() << "Failed to set environment variable.";
        }
    }
    return std::nullopt;
}

std::optional<int> StartupSequence::urlScheme() {
    const QString scheme = QFileInfo(QCoreApplication::applicationFilePath()).baseName();
    QLOG_INFO() << "Schema Url name:" << scheme;
    // The registration waits for xdg-mime (about 100 ms on a first run): it runs on the
    // background thread once the event loop serves, so the start does not wait for it.
    QTimer::singleShot(0, [scheme] {
        Util::runInBackgroundThread([scheme] { OsHelper::instance()->registerUrlScheme(scheme); });
    });
    return std::nullopt;
}

std::optional<int> StartupSequence::firstRun() {
    const bool first = settings().isFirstOpened && !settings().firstRunDone;
    if (first) {
        OsHelper::instance()->setAutoStart(true, false);
        QLOG_DEBUG() << "Is First Opened!";
        // Recorded now, not at quit: after a crash the next start must not put back an
        // autostart entry the user has removed since.
        settings().setFirstRunDone(true);
    }
    const auto chooseServer = [first] {
        // Without the speed-test plug-in the configured server stays.
        try {
            if (first)
                SpeedTestHelper::instance()->startChooseServer();
            else
                SpeedTestHelper::instance()->checkAppServer();
        } catch (const CommException& error) {
            QLOG_WARN() << "start-up: server choice unavailable:" << error.message();
        }
    };
    // The speed test brings up the network stack and its plug-in.
    HiddenStart::runWhenIdle(qApp, chooseServer);
    return std::nullopt;
}

std::optional<int> StartupSequence::clearCache() {
    if (!settings().cleanCache)
        return std::nullopt;
    // The browser of the previous run may still hold its files for a moment.
    QThread::msleep(1000);
    if (AppHelper::instance()->clearDataDir(QStringLiteral("/Cache/cef"),
                                            QStringLiteral("Local Storage")))
        QLOG_DEBUG() << "Clear Cache ok!";
    else
        QLOG_DEBUG() << "Clear Cache failed!";
    settings().setCleanCache(false);
    return std::nullopt;
}

std::optional<int> StartupSequence::probeInstance() {
    m_instance = std::make_unique<SingleInstance>(QCoreApplication::applicationName());
    SingleInstance::waitForRestartedProcess(QCoreApplication::arguments());
    if (m_instance->probeRunningInstance(RunEnv::startHidden))
        return 1;
    return std::nullopt;
}

std::optional<int> StartupSequence::localUpdatePackage() {
    UpgradeHelper* helper = UpgradeHelper::instance();
    // Only a started updater ends the start: without one every start would end here.
    if (helper->verifyPackage() && helper->startLocalUpdate())
        return 0;
    return std::nullopt;
}

std::optional<int> StartupSequence::lockInstance() {
    if (!m_instance->acquireInstanceLock())
        return 1;
    return std::nullopt;
}

std::optional<int> StartupSequence::browserConfiguration() {
    m_browser = BrowserConfig::fromSettings(settings(), AppHelper::instance()->GetAppDataPath());
    m_browser.applyEnvironment();
    BrowserConfig::setCurrent(m_browser);
    return std::nullopt;
}

std::optional<int> StartupSequence::browserContext() {
    // The profile takes the current configuration when the first page view is made: the
    // engine's start (its context and helper processes) waits until a page is shown.
    QLOG_INFO() << "初始化内置浏览器设置完成...";
    QLOG_INFO() << "检测地域,初始化语言参数...";
    return std::nullopt;
}

std::optional<int> StartupSequence::deviceConfiguration() {
    QLOG_INFO() << "开始初始化设备的本地配置...";
    if (hid_init() != 0)
        QLOG_ERROR() << "hid_init failed; no HID device will be found";
    initDeviceFactories();
    DeviceConfigHelper::instance()->loadAll();
    return std::nullopt;
}

std::optional<int> StartupSequence::deviceScan() {
    QLOG_INFO() << "开始初始化hid设备列表监控...";
    QTimer::singleShot(DeviceScanDelayMs, [] { hidMonitor()->searchDevices(); });
    BlueToothMonitor* bluetooth = RunEnv::blueToothMonitor();
    // Loading the Bluetooth plug-in is a good part of a hidden start: it then comes with the
    // idle build, still before the first scan.
    HiddenStart::runWhenIdle(qApp, [bluetooth] { bluetooth->connectPlugin(); });
    static_assert(HiddenStart::IdleDelayMs < DeviceScanDelayMs, "the plug-in before the scan");
    if (!settings().disableBlueTooth)
        QTimer::singleShot(DeviceScanDelayMs, [bluetooth] { bluetooth->start(false); });
    return std::nullopt;
}

std::optional<int> StartupSequence::deviceSearchRetry() {
    // The application owns it: a quit before its last search ends it with the application.
    auto* retry = new DeviceSearchRetry(
        SearchRetryIntervalMs, SearchRetryLimit, [] { return RunEnv::currentDevice != nullptr; },
        [] {
            if (!settings().disableBlueTooth)
                RunEnv::blueToothMonitor()->start(false);
            hidMonitor()->searchDevices();
        },
        QCoreApplication::instance());
    retry->start();
    return std::nullopt;
}

void StartupSequence::registerMetaTypes() {
    qRegisterMetaType<QVariantMap>("QVariantMap");
    DeiveStatus::registerMetaType();
    FunctionImpl::registerMetaTypes();
    IDeviceListener::registerMetaTypes();
    qRegisterMetaType<WebWindow*>("WebWindow*");
    registerWinRtBleDeviceMetaTypes();
}
