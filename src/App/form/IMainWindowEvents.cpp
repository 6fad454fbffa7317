// The main window's system side: device changes, screen moves, window states and the quit.
#include "form/IMainWindow.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "form/CurrentScreen.h"
#include "form/QuitSequence.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "qui/Toast.h"
#include "systems/DeviceChangeDebounce.h"
#include "systems/OsHelper.h"
#include "systems/OsHelperWin.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <qpa/qplatformnativeinterface.h>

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
    if (TrayMenu::hostRunning()) {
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

void IMainWindow::watchTrayHost() {
    m_trayHostRunning = TrayMenu::hostRunning();
    // Qt's X11 platform says so when the tray's owner window changes; it has no public
    // signal, so it is reached by name and only where it exists.
    QObject* native = QGuiApplication::platformNativeInterface();
    if (!native || native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") < 0)
        return;
    connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), this, SLOT(onTrayHostChanged()));
}

void IMainWindow::onTrayHostChanged() {
    const bool running = TrayMenu::hostRunning();
    QLOG_DEBUG() << "The desktop's tray changed; a tray host runs:" << running;
    if (running == m_trayHostRunning)
        return;
    m_trayHostRunning = running;
    QLOG_INFO() << (running ? "A system tray host started" : "The system tray host ended");
    emit trayHostChanged(running);
    // The quit hides the window too: it stays so.
    if (running || isVisible() || QuitSequence::started())
        return;
    // Hidden in a tray that is gone: the task bar is the way back now.
    showMinimized();
    Toast::instance()->setSuppressed(false);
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
