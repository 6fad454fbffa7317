// The main window's system side: device changes, screen moves, window states and the quit.
#include "form/IMainWindow.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "form/CurrentScreen.h"
#include "form/QuitSequence.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "systems/DeviceChangeDebounce.h"
#include "systems/OsHelper.h"
#include "systems/OsHelperWin.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

const char* const IMainWindow::AudioInputEvent = "{ \"source\": \"audio_input\", \"type\": \"1\" }";

namespace {

/// The last handled device change of the run.
DeviceChangeDebounce& deviceChanges() {
    static DeviceChangeDebounce debounce;
    return debounce;
}

constexpr int RescanDelayMs = 500;
constexpr int BluetoothDelayMs = 500;

} // namespace

void IMainWindow::onDevicesChanged() {
    if (!deviceChanges().accept())
        return;
    QLOG_DEBUG() << "DBT_DEVNODES_CHANGED";
    sendDeviceEvent(QString::fromUtf8(AudioInputEvent));
    restartHidScan(RescanDelayMs);
    if (!Configurations::get()->appConfig.disableBlueTooth) {
        QTimer::singleShot(BluetoothDelayMs, this, [this] {
            QLOG_DEBUG() << "Run BlueToothMonitor";
            startBluetoothScan(false);
        });
    }
}

void IMainWindow::restartHidScan(int delayMs) {
    hidMonitor()->restartTimer(delayMs);
}

void IMainWindow::searchHidDevices() {
    hidMonitor()->searchDevices();
}

void IMainWindow::startBluetoothScan(bool notify) {
    RunEnv::blueToothMonitor()->start(notify);
}

void IMainWindow::moveEvent(QMoveEvent* event) {
    ResizeableWindow::moveEvent(event);
    QScreen* screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        return;
    if (screen == m_screen && RunEnv::screen)
        return;
    m_screen = screen;
    screenAvailableRect = screen->availableGeometry();
    QLOG_DEBUG() << (RunEnv::screen ? "IMainWindow app change to other screen"
                                    : "init  update app screen");
    RunEnv::screen = screen;
    screenScalePercent = scalePercentOf(screen);
    QLOG_DEBUG() << "当前获取屏幕分辨率为 " << screen->size()
                 << " , 当前字体缩放百分比:" << screenScalePercent << "%";
    changeSceen(screen);
}

void IMainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        if (windowState() & Qt::WindowMinimized) {
            QLOG_DEBUG() << "Window is minimized";
            emit triggerFloatBallShow(true);
        } else {
            QLOG_DEBUG() << "Window is restored or maximized";
            emit triggerFloatBallShow(false);
        }
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        emit triggerFloatBallShow(false);
    }
    ResizeableWindow::changeEvent(event);
}

void IMainWindow::closeEvent(QCloseEvent* event) {
    // A close would delete nothing, but the window must stay reachable.
    event->ignore();
    putAway();
}

void IMainWindow::putAway() {
    // Asked at every close: a tray host that starts later brings the tray icon (Qt shows it
    // then) and with it the hiding back.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        hide();
        return;
    }
    if (!m_noTrayLogged) {
        m_noTrayLogged = true;
        QLOG_INFO() << "No system tray on this desktop: closing minimises the window instead of"
                    << "hiding it";
    }
    showMinimized();
}

void IMainWindow::stopBackgroundWork() {
    OsHelper::instance()->unregisterHotkey(QStringLiteral("SystemShortCut"));
}

void IMainWindow::quitApplication(bool) {
    quitApplication();
}

void IMainWindow::quitApplication() {
    runQuit(false);
}

void IMainWindow::quitAndRestart() {
    runQuit(true);
}

void IMainWindow::runQuit(bool restart, std::function<void()> afterQuit) {
    QuitSequence::Request request;
    request.window = this;
    request.tray = trayIcon();
    request.stopFirst = [this] { stopBackgroundWork(); };
    request.restart = restart;
    request.afterQuit = std::move(afterQuit);
    QuitSequence::start(request);
}
