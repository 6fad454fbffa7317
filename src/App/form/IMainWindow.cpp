/*
 * Builds the abstract main window and carries its tray, window-button, mouse-gesture and
 * browser-settings slots. The constructor wires the application, firmware and USB upgrade helpers'
 * signals to slots that hand them on to the upgrade prompts. It also builds the tray menu, records
 * the starting screen and its scale, and takes a system event source whose device, power and
 * session signals it answers. Each bool-taking slot here forwards to its no-argument twin, so an
 * action's triggered(bool) and a direct call share one body. A changed GPU setting is stored and
 * may restart the program through the quit sequence.
 */
#include "form/IMainWindow.h"

#include "BlueToothHelperInteface.h"
#include "CommException.h"
#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "form/CurrentScreen.h"
#include "form/dialog/BrowserSettingsDialog.h"
#include "form/dialog/UpgradeDialog.h"
#include "form/dialog/WebWindow.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/common/UsbOtaHelper.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "systems/LinuxSystemEvents.h"
#include "systems/MouseEventHelper.h"
#include "util/FirmwareUpgradeHelper.h"
#include "util/HiddenStart.h"
#include "util/PluginLoader.h"
#include "util/UpgradeHelper.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaMethod>
#include <QScreen>

// Qt resource paths: the leading colon reads from the compiled-in resources, not the disk.
const char* const IMainWindow::LogoIcon = ":/logo/logo.png";
const char* const IMainWindow::BlinkIcon = ":/resource/image/transparent.png";
const char* const IMainWindow::TrayToolTip = "TavrelAI";

// TrayMenu::action indexes by TrayAction, so a new tray entry must extend both the enum and
// TrayMenu's count or this fails to build.
static_assert(IMainWindow::TrayActionCount == TrayMenu::ActionCount,
              "the tray builds one action per entry of TrayAction");

namespace {

// Reads the shared configuration on each call instead of caching a reference at start.
AppConfig& settings() {
    return Configurations::get()->appConfig;
}

} // namespace

IMainWindow::IMainWindow(QWidget* parent, std::unique_ptr<SystemEventSource> events)
    : ResizeableWindow(parent),
      m_prompts(std::make_unique<UpgradePrompts>(*this, [this](std::function<void()> afterQuit) {
          // A prompt that needs the program gone (for example, before an install) quits without a
          // restart and passes its follow-up on to run once the loop is told to end.
          runQuit(false, std::move(afterQuit));
      })) {
    UpgradeHelper* upgrade = UpgradeHelper::instance();
    connect(upgrade, &UpgradeHelper::newVersion, this, &IMainWindow::upgrade_newVersion);
    connect(upgrade, &UpgradeHelper::downloadProgress, this,
            &IMainWindow::upgrade_downloadProgress);
    connect(upgrade, &UpgradeHelper::downloadComplete, this,
            &IMainWindow::upgrade_downloadComplete);
    connect(upgrade, &UpgradeHelper::downloadStop, this, &IMainWindow::upgrade_downloadStop);

    // Every supported Linux counts as the newer systems: the firmware prompts are wired.
    FirmwareUpgradeHelper* firmware = FirmwareUpgradeHelper::instance();
    connect(firmware, &FirmwareUpgradeHelper::newVersion, this,
            &IMainWindow::firmwareUpgrade_newVersion);
    connect(firmware, &FirmwareUpgradeHelper::downloadComplete, this,
            &IMainWindow::firmwareUpgrade_downloadComplete);
    connect(firmware, &FirmwareUpgradeHelper::messageTip, this,
            &IMainWindow::firmwareUpgrade_messageTip);
    // Loading the Bluetooth plug-in is a good part of a hidden start, which connects it once
    // its loop has served.
    HiddenStart::runWhenIdle(this, [this] { connectBluetoothProgress(); });
    UsbOtaHelper* usb = UsbOtaHelper::instance();
    connect(usb, &UsbOtaHelper::upgradeProgress, this,
            &IMainWindow::firmwareUpgrade_upgradeProgress);
    // Queued, so the prompt handles the check result from the event loop after the emitting call
    // has returned, even when both sit on the GUI thread.
    connect(usb, &UsbOtaHelper::checkOtaResult, this, &IMainWindow::firmwareUpgrade_checkOtaResult,
            Qt::QueuedConnection);
    connect(usb, &UsbOtaHelper::upgradeFailed, this, &IMainWindow::firmwareUpgrade_failed);

    m_tray = std::make_unique<TrayMenu>(*this);
    // Records whether a tray host runs now; onTrayHostChanged compares later answers against this
    // value.
    watchTrayHost();

    // screenAt returns null when the window's centre lies on no screen; the fields then keep their
    // defaults until moveEvent fills them.
    m_screen = QGuiApplication::screenAt(geometry().center());
    if (m_screen) {
        screenAvailableRect = m_screen->availableGeometry();
        screenScalePercent = scalePercentOf(m_screen);
        QLOG_DEBUG() << "【首次获取主显示器分辨率】为 " << m_screen->size()
                     << " , 【当前主显示器字体缩放】百分比:" << screenScalePercent << "%";
    }

    // The source is released from the unique_ptr because Qt parent ownership takes over below;
    // keeping both owners would delete it twice.
    m_events = events ? events.release() : new LinuxSystemEvents;
    m_events->setParent(this);
    connect(m_events, &SystemEventSource::devicesChanged, this, &IMainWindow::onDevicesChanged);
    connect(m_events, &SystemEventSource::suspending, this,
            [](int code) { QLOG_DEBUG() << "System will suspend:" << code; });
    connect(m_events, &SystemEventSource::resumed, this, [] { QLOG_DEBUG() << "System resume"; });
    connect(m_events, &SystemEventSource::shutdownRequested, this, [this] {
        QLOG_DEBUG() << "WM_ENDSESSION System is ending the session.";
        // The session's end saves and releases like any other quit.
        quitApplication();
    });
}

void IMainWindow::connectBluetoothProgress() {
    // Loading the plug-in may throw; the failure is only logged, and Bluetooth firmware progress
    // then never reaches the prompts, as with a null helper.
    try {
        if (BlueToothHelperInteface* helper = PluginLoader::bluetoothHelper())
            connect(helper, &BlueToothHelperInteface::upgradeProgress, this,
                    &IMainWindow::firmwareUpgrade_upgradeProgress);
    } catch (const CommException& e) {
        QLOG_DEBUG() << "IMainWindow: no Bluetooth firmware progress," << e.what();
    }
}

// The dialog is reset in the body so it goes before m_prompts, which member destruction would
// otherwise destroy first.
IMainWindow::~IMainWindow() {
    if (privacyWindow) {
        privacyWindow->close();
        privacyWindow->deleteLater();
        privacyWindow = nullptr;
    }
    m_browserSettings.reset();
}

void IMainWindow::onLangChanged() {
    m_tray->retext();
}

// Empty in the base; the browser window overrides these.
void IMainWindow::changeSceen(QScreen*) {}

void IMainWindow::showGptDialog(WebWindow*, QString) {}

void IMainWindow::sendDeviceEvent(QString) {}

// --- tray and window buttons ---

void IMainWindow::btnMenu_Min_clicked(bool) {
    btnMenu_Min_clicked();
}

// Minimising asks for the floating ball in place of the window.
void IMainWindow::btnMenu_Min_clicked() {
    showMinimized();
    emit triggerFloatBallShow(true);
}

void IMainWindow::btnMenu_Close_clicked(bool) {
    btnMenu_Close_clicked();
}

// A visible upgrade prompt is hidden with the window; putAway then hides or minimises, depending
// on whether a tray host runs.
void IMainWindow::btnMenu_Close_clicked() {
    if (UpgradeDialog* prompt = upgradeDialog())
        prompt->hide();
    putAway();
    emit triggerFloatBallShow(true);
}

void IMainWindow::btnMenu_Scan_clicked(bool) {
    btnMenu_Scan_clicked();
}

// Unlike the device-change path, which delays both scans, the button starts them at once and asks
// the Bluetooth scan to notify.
void IMainWindow::btnMenu_Scan_clicked() {
    startBluetoothScan(true);
    searchHidDevices();
}

void IMainWindow::openTriggered(bool) {
    openTriggered();
}

void IMainWindow::openTriggered() {
    if (isHidden())
        show();
    if (!isActiveWindow()) {
        setWindowState(Qt::WindowActive);
        activateWindow();
    }
    // Toasts held back while the window was away show again.
    Toast::instance()->setSuppressed(false);
    emit triggerFloatBallShow(false);
}

void IMainWindow::checkUpgradeTriggered(bool) {
    checkUpgradeTriggered();
}

void IMainWindow::checkUpgradeTriggered() {
    UpgradeHelper::instance()->checkUpdate(false, false);
}

void IMainWindow::showProgressTriggered(bool) {
    showProgressTriggered();
}

void IMainWindow::showProgressTriggered() {
    // Nothing happens when the prompts have built no upgrade dialog.
    if (UpgradeDialog* prompt = upgradeDialog())
        prompt->show();
}

void IMainWindow::showDeviceSnTriggered(bool) {
    showDeviceSnTriggered();
}

void IMainWindow::showDeviceSnTriggered() {
    // No current device means no settings page to open.
    if (!RunEnv::currentDevice)
        return;
    // The browser window's settings page; the base has none.
    if (metaObject()->indexOfMethod("onOpenNimbetSetting()") >= 0)
        QMetaObject::invokeMethod(this, "onOpenNimbetSetting");
    else
        QLOG_DEBUG() << "IMainWindow::showDeviceSnTriggered: this window has no settings page";
}

// Only a single click counts; double clicks and context-menu requests are ignored.
void IMainWindow::activatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::Trigger)
        return;
    if (isHidden())
        show();
    if (!isActiveWindow()) {
        setWindowState(Qt::WindowActive);
        activateWindow();
    }
    Toast::instance()->setSuppressed(false);
    if (privacyWindow)
        privacyWindow->close();
    // The upgrade dialog comes back only once the privacy state is 1 (agreed).
    if (settings().isConsentPrivate == 1 && upgradeDialog())
        upgradeDialog()->show();
}

void IMainWindow::hidePrivacyWindow(bool close) {
    if (!privacyWindow)
        return;
    if (close)
        privacyWindow->close();
    else if (settings().isConsentPrivate != 1)
        privacyWindow->setVisible(true);
}

void IMainWindow::activateMouseEvent(FunctionImpl* function) {
    QLOG_DEBUG() << "MouseDevice::activateMouseEvent()";
    MouseEventHelper* helper = MouseEventHelper::instance();
    // The helper is moved to the application's thread, so the queued registerEvents and its queued
    // gesture signals are handled there.
    helper->moveToThread(QCoreApplication::instance()->thread());
    // Every dispatcher built for such a device gets the gesture, not only the first of the run:
    // a replug or a page built again makes a new one. A deleted dispatcher's connections go
    // with it; the unique flag keeps one built twice from running each gesture twice.
    if (function) {
        connect(helper, &MouseEventHelper::leftButtonScrollUp, function,
                &FunctionImpl::handleLeftButtonScrollUp,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        connect(helper, &MouseEventHelper::leftButtonScrollDown, function,
                &FunctionImpl::handleLeftButtonScrollDown,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    }
    // Registration happens once per run; a later call with a rebuilt dispatcher still connects it
    // above, then stops here.
    if (helper->isRegistered()) {
        QLOG_DEBUG() << "MouseDevice::activateMouseEvent() 已经被注册";
        return;
    }
    QMetaObject::invokeMethod(helper, "registerEvents", Qt::QueuedConnection);
    QLOG_DEBUG() << "MouseDevice::activateMouseEvent() register mouse events";
}

// --- browser settings ---

void IMainWindow::showBrowserSettingsTriggered(bool) {
    showBrowserSettingsTriggered();
}

void IMainWindow::showBrowserSettingsTriggered() {
    // The toast (type 1) stays for 2000 ms.
    if (!RunEnv::currentDevice) {
        // The settings belong to a device's page views: say why nothing opens.
        Toast::instance()->show(1,
                                LangHelper::getUIString(QStringLiteral("i18n_current_no_device"),
                                                        QStringLiteral("当前无设备!")),
                                2000);
        return;
    }
    // Built on first use and kept, so the connection to updateBrowserSetting is made only once.
    if (!m_browserSettings) {
        m_browserSettings = std::make_unique<BrowserSettingsDialog>();
        connect(m_browserSettings.get(), &BrowserSettingsDialog::updateBrowserSetting, this,
                &IMainWindow::updateBrowserSetting);
    }
    const QVariant gpu = settings().value(QStringLiteral("/Setting/EnableGpu"));
    // A missing key counts as off: unset gives "0", and a stored true gives "1".
    m_browserSettings->paramMap[QStringLiteral("enableGpu")] =
        gpu.isValid() && gpu.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Loads after paramMap is filled, so the dialog shows the current GPU state.
    m_browserSettings->loadSettings();
    m_browserSettings->show();
}

void IMainWindow::updateBrowserSetting(QMap<QString, QString> paramMap) {
    const auto it = paramMap.constFind(QStringLiteral("enableGpu"));
    // A map without enableGpu changes nothing.
    if (it == paramMap.constEnd())
        return;
    // "1" gives true; "0" or text that is not a number gives toInt 0, so false.
    const bool wanted = it.value().toInt() != 0;
    const QString key = QStringLiteral("/Setting/EnableGpu");
    const QVariant stored = settings().value(key);
    // An unchanged value asks nothing; an unset key is always written. For example, stored true
    // with "0" saves false and asks to restart.
    if (stored.isValid() && stored.toBool() == wanted)
        return;
    settings().setValue(key, wanted);
    const int answer = QUIHelper::showMessageBoxQuestion(LangHelper::getUIString(
        QStringLiteral("ifrestart"), QStringLiteral("修改生效需要重启程序，是否重启?")));
    // Answering No keeps the saved value without restarting.
    if (answer == QMessageBox::Yes)
        quitAndRestart();
}
