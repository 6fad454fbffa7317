#include "form/WebMainWindow.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceServices.h"
#include "form/DevicePages.h"
#include "form/MenuPages.h"
#include "form/TabPages.h"
#include "form/TabStrip.h"
#include "form/dialog/WebWindow.h"
#include "form/dialog/WebviewWidget.h"
#include "form/panel/WebWinTopLeftPanel.h"
#include "form/panel/WebWinTopRightPanel.h"
#include "form/webview/CefViewWidget.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/NetworkMonitor.h"
#include "qui/ExTabBar.h"
#include "qui/ZTabBar.h"
#include "qui/ZTabWidget.h"
#include "systems/KeyCodeTables.h"
#include "systems/OsHelper.h"
#include "systems/OsHelperWin.h"
#include "systems/SystemEventSource.h"
#include "util/AppHelper.h"
#include "util/UpgradeHelper.h"
#include "util/screen_scaler.h"

#include "ui_WebMainWindow.h"
#include "util/HiddenStart.h"

#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

const char* const WebMainWindow::DebugModeWord = TabStrip::DebugModeWord;
const char* const WebMainWindow::DevelopmentWord = TabStrip::DevelopmentWord;

namespace {
constexpr int KeyDownMessage = 0x0100;
constexpr int SystemKeyDownMessage = 0x0104;
} // namespace

/// Sees every wheel event of the application and hands Ctrl+wheel to the main window;
/// it never consumes the event.
class WheelZoomFilter : public QObject {
public:
    explicit WheelZoomFilter(WebMainWindow* window) : m_window(window) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Cheap tests first: this runs for every event of the application. The native window
        // receives each wheel event once, before it travels through the widgets.
        if (event->type() == QEvent::Wheel && watched->isWindowType() &&
            watched == m_window->windowHandle()) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            m_window->onWheel(wheel->angleDelta().y(), wheel->modifiers());
        }
        return false;
    }

private:
    WebMainWindow* m_window;
};

WebMainWindow::WebMainWindow(QWidget* parent)
    : IMainWindow(parent), m_devicePages(std::make_unique<DevicePages>(makeDevicePageHost())) {
    m_menuPages = std::make_unique<MenuPages>(*this);
    AppConfig& config = Configurations::get()->appConfig;

    m_tabStrip = makeTabStrip();

    connect(UpgradeHelper::instance(), &UpgradeHelper::newPackage, this,
            &WebMainWindow::showPackageTip);
    // Connected first, so that a reload coming before the widgets finds them built.
    connect(UpgradeHelper::instance(), &UpgradeHelper::reloadDeviceConfig, this,
            &WebMainWindow::ensureWidgets);
    connect(UpgradeHelper::instance(), &UpgradeHelper::reloadDeviceConfig, this,
            &WebMainWindow::onReloadDeviceConfig);

    // No WA_DeleteOnClose: an X11 close must not delete the main window; the base hides it.
    setWindowFlags(Qt::FramelessWindowHint);

    m_batteryTimer = std::make_unique<QTimer>();
    m_batteryTimer->setInterval(config.batteryRefresh);
    connect(m_batteryTimer.get(), SIGNAL(timeout()), this, SLOT(onTimeout()));
    m_batteryTimer->start();

    setWindowTitle(QStringLiteral("TavrelAI"));

    m_areaTimer = std::make_unique<QTimer>();
    if (config.refreshAreaLanguage > 0) {
        m_areaTimer->setInterval(config.refreshAreaLanguage * 1000);
        connect(m_areaTimer.get(), &QTimer::timeout, this, &WebMainWindow::checkUserArea);
    }

    m_wheelFilter = std::make_unique<WheelZoomFilter>(this);
    qApp->installEventFilter(m_wheelFilter.get());

    m_pages = std::make_unique<TabPages>(*this);
    DeviceServices::instance().webTabCount = [this] { return ui ? ui->webTabWidget->count() : 0; };
    m_previousPageWindowMaker = DeviceServices::instance().createPageWindow;
    DeviceServices::instance().createPageWindow = &TabPages::createPageWindow;
    ScreenScaler::instance()->setBaseSize(1920, 1080);

    // A hidden start builds the widgets, which nobody sees yet, with the keyboard hook once its
    // loop has served a moment; a device that arrives or a show before then builds them at once.
    HiddenStart::runWhenIdle(this, [this] { ensureWidgets(); });
}

bool WebMainWindow::event(QEvent* event) {
    // Queued calls by name (queries, listeners) may need the widgets before the idle build.
    if (!ui && event->type() == QEvent::MetaCall)
        ensureWidgets();
    return IMainWindow::event(event);
}

void WebMainWindow::setVisible(bool visible) {
    if (visible)
        ensureWidgets();
    IMainWindow::setVisible(visible);
}

void WebMainWindow::ensureWidgets() {
    if (ui)
        return;
    ui = std::make_unique<Ui::WebMainWindow>();
    ui->setupUi(this);
    m_tabStrip->setPages(static_cast<ZTabWidget*>(ui->webTabWidget));
    // The form sets a title and a style sheet of its own.
    setWindowTitle(QStringLiteral("TavrelAI"));
    setStyleSheet(QStringLiteral("QMainWindow { border-radius: 10px; }"));
    ui->mainLayout->setStretchFactor(ui->barWidget, 0);
    ui->mainLayout->setStretchFactor(ui->webLayout, 1);

    m_packageStatusBar = new QStatusBar(this);
    setStatusBar(m_packageStatusBar);
    auto* spacer = new QWidget(m_packageStatusBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_packageStatusBar->addPermanentWidget(spacer, 1);
    auto* tip = new QLabel(
        LangHelper::getUIString(
            QStringLiteral("i18n_package_ready"),
            QStringLiteral("已经下载最新更新包，点击更新按钮将退出当前程序并进行更新，是否更新？")),
        m_packageStatusBar);
    m_packageStatusBar->addWidget(tip, 0);
    auto* upgrade = new QPushButton(
        LangHelper::getUIString(QStringLiteral("i18n_upgrade"), QStringLiteral("更新")),
        m_packageStatusBar);
    upgrade->setObjectName(QStringLiteral("btnUpgrade"));
    upgrade->setStyleSheet(QStringLiteral(
        "QPushButton {    background-color: #f0f0f0;    border: 1px solid #c0c0c0;    "
        "border-radius: 4px;    padding: 4px 10px;}QPushButton:hover {    background-color: "
        "#e0e0e0;}"));
    m_packageStatusBar->addWidget(upgrade, 0);
    m_packageStatusBar->setSizeGripEnabled(false);
    m_packageStatusBar->setContentsMargins(10, 0, 10, 0);
    m_packageStatusBar->setVisible(m_packageReady);
    connect(upgrade, &QPushButton::clicked, this, &WebMainWindow::upgradeClicked);

    topRightPanel = new WebWinTopRightPanel(this);
    ui->barWidget->setCornerWidget(topRightPanel, Qt::TopRightCorner);
    topLeftPanel = new WebWinTopLeftPanel(this);
    ui->barWidget->setCornerWidget(topLeftPanel, Qt::TopLeftCorner);
    connect(topLeftPanel, &WebWinTopLeftPanel::lbLogoClicked, this, &WebMainWindow::goHome);
    initDebugMenu();
    connect(
        topLeftPanel, &WebWinTopLeftPanel::debugMode, topLeftPanel,
        [this](int type) { enableDebugMode(type); }, Qt::DirectConnection);

    addStartTabs();

    tabFilter = std::make_unique<TabFilter>(*m_tabStrip);
    auto* zTabWidget = static_cast<ZTabWidget*>(ui->webTabWidget);
    zTabWidget->zTabBar()->installEventFilter(tabFilter.get());
    ui->barWidget->setTabBar(zTabWidget->zTabBar());
    connect(ui->barWidget, &ExTabBar::currentChanged, this, &WebMainWindow::tabCurrentChanged);
    connect(ui->barWidget, &ExTabBar::exTabBarClicked, this, &WebMainWindow::tabClick);
    zTabWidget->tabBar()->hide();

    QScreen* screen =
        RunEnv::startHidden ? QGuiApplication::primaryScreen() : AppHelper::getCurrentScreen();
    if (screen) {
        const QSize available = screen->availableSize();
        const double ratio = screen->devicePixelRatio();
        initMenu();
        const int width = int(0.8 * available.width());
        const int height = int(0.8 * available.height());
        resize(width, height);
        QLOG_TRACE() << "[页面加载] scale factor main resize : " << width << "hight: " << height;
        setMinimumSize(int(1200 / ratio), int(600 / ratio));
    }
    buildUiSizeFactors();
    InitSceenUiSize(screen);

    // The keyboard hook (two display connections of its own) and the network state watch (the
    // network stack's bearer plug-ins) come with the first build: the shortcut serves a device,
    // whose arrival builds at once.
    NetworkMonitor::instance()->setStateCallback([this](bool online) { onNetworkState(online); });
    OsHelper::instance()->registerHotkey(
        QStringLiteral("SystemShortCut"),
        [this](int message, int key, Qt::KeyboardModifiers modifiers) {
            return onSystemShortcut(message, key, modifiers);
        });
}

WebMainWindow::~WebMainWindow() {
    // What reaches the window from outside stops first: the callbacks and the hook that call
    // it, the wheel filter that every event of the application passes, the strip and pages
    // whose changes signal it while its children go. The page windows go next, before the
    // parts their pages reach. The owned members then go in their declared order.
    NetworkMonitor::instance()->setStateCallback({});
    DeviceServices::instance().webTabCount = [] { return 0; };
    DeviceServices::instance().createPageWindow = m_previousPageWindowMaker;
    OsHelper::instance()->unregisterHotkey(QStringLiteral("SystemShortCut"));
    qApp->removeEventFilter(m_wheelFilter.get());
    if (ui) {
        ui->barWidget->blockSignals(true);
        ui->webTabWidget->blockSignals(true);
    }
    // Kept as plain pointers: the menu pages and the language change reach them by member.
    delete settingsWindow;
    delete searchWindow;
}

QTabWidget* WebMainWindow::webTabWidget() const {
    return ui ? ui->webTabWidget : nullptr;
}

CefViewWidget* WebMainWindow::currentWebView() const {
    return ui ? qobject_cast<CefViewWidget*>(ui->webTabWidget->currentWidget()) : nullptr;
}

QWidget* WebMainWindow::currentPageView() const {
    return currentWebView();
}

QString WebMainWindow::pageUrlAt(int index) const {
    CefViewWidget* view = webViewAt(index);
    return view ? view->url() : QString();
}

CefViewWidget* WebMainWindow::webViewAt(int index) const {
    if (!ui || index < 0 || index >= ui->webTabWidget->count())
        return nullptr;
    return qobject_cast<CefViewWidget*>(ui->webTabWidget->widget(index));
}

int WebMainWindow::indexOfView(WebviewWidget* view) const {
    if (!view || !ui)
        return -1;
    return ui->webTabWidget->indexOf(view);
}

bool WebMainWindow::isInternalTab(int index) const {
    // The view's own record: hidden and debug tabs shift the strip against the device's list.
    auto* view = qobject_cast<WebviewWidget*>(webViewAt(index));
    if (!RunEnv::currentDevice || !view)
        return true;
    const QString action = view->tab().action;
    QLOG_DEBUG() << "action:" << action;
    return action != QLatin1String("1");
}

void WebMainWindow::showPackageTip() {
    m_packageReady = true;
    if (m_packageStatusBar)
        m_packageStatusBar->setVisible(true);
}

bool WebMainWindow::onSystemShortcut(int keyMessage, int virtualKey,
                                     Qt::KeyboardModifiers modifiers) {
    // Key-down only: release and auto-repeat must not start a second translation.
    if (keyMessage != KeyDownMessage && keyMessage != SystemKeyDownMessage)
        return false;
    const auto key = virtualKeyToQtKey.constFind(virtualKey);
    if (key == virtualKeyToQtKey.constEnd())
        return false;
    const QKeySequence pressed(int(key.value()) | int(modifiers));
    FunctionImpl* dispatcher = nullptr;
    QString shortcut;
    bool found = false;
    {
        QMutexLocker lock(&RunEnv::deviceLock());
        for (DeviceContext* context : RunEnv::deviceContexts) {
            if (!context || !context->setting)
                continue;
            shortcut = context->setting->snapshot_shortcut;
            dispatcher = context->functionImpl;
            found = true;
            break;
        }
    }
    if (!found || shortcut.isEmpty())
        return false;
    const QKeySequence wanted = QKeySequence::fromString(shortcut, QKeySequence::PortableText);
    if (wanted.matches(pressed) == QKeySequence::NoMatch)
        return false;
    qDebug() << "截屏翻译 " << pressed.toString();
    if (dispatcher)
        dispatcher->invokeFunction(HM_ScreenShotTrans, Flag_Off,
                                   QStringLiteral("Start Snapshot Translation"));
    return true;
}

bool WebMainWindow::onWheel(int delta, Qt::KeyboardModifiers modifiers) {
    CefViewWidget* view = currentWebView();
    if (!view || !view->isVisible() || view->window() != QApplication::activeWindow() ||
        !(modifiers & Qt::ControlModifier))
        return false;
    QLOG_DEBUG() << "wheel + ctrl"
                 << "delta:" << delta;
    QMetaObject::invokeMethod(view, delta > 0 ? "zoomin" : "zoomout", Qt::QueuedConnection);
    return true;
}

void WebMainWindow::onNetworkState(bool online) {
    QLOG_DEBUG() << (online ? "网络已连接" : "网络已断开");
}

void WebMainWindow::stopBackgroundWork() {
    IMainWindow::stopBackgroundWork();
    m_batteryTimer->stop();
    if (m_areaTimer)
        m_areaTimer->stop();
}
