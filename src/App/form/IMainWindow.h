#pragma once

#include "form/ResizeableWindow.h"
#include "form/TrayMenu.h"
#include "form/UpgradePrompts.h"
#include "logic/common/HidHelper.h"

#include <QMap>
#include <QRect>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QVariant>

#include <functional>
#include <memory>

class BrowserSettingsDialog;
class DeviceContext;
class FirmwareUpgradeDialog;
class FunctionImpl;
class QAction;
class QDialog;
class QMenu;
class QScreen;
class QTabWidget;
class QVariantAnimation;
class SystemEventSource;
class UpgradeDialog;
class WebWindow;

/// The abstract main window: frameless and edge-resizable, it owns the tray icon and menu,
/// quits the program through the one quit sequence, answers the system's device, power and
/// session events, and declares the device-page operations the browser window implements.
class IMainWindow : public ResizeableWindow {
    Q_OBJECT
    Q_PROPERTY(DeviceContext* privacyContext MEMBER privacyContext)
public:
    /// The tray actions, in the order of construction.
    enum TrayAction {
        OpenAction,
        QuitAction,
        ScanAction,
        CheckUpdateAction,
        ShowProgressAction,
        SettingsAction,
        BrowserSettingsAction,
        TrayActionCount
    };

    /// With no event source the window listens to the Linux system events.
    explicit IMainWindow(QWidget* parent = nullptr,
                         std::unique_ptr<SystemEventSource> events = nullptr);
    ~IMainWindow() override;

    /// The device whose privacy state the browser window fetched last; null at start.
    DeviceContext* privacyContext = nullptr;
    /// The privacy-agreement window; null when none.
    WebWindow* privacyWindow = nullptr;

    /// With `close` the privacy window closes; without, it shows again unless the privacy
    /// state is 1 (agreed). Nothing without a window.
    void hidePrivacyWindow(bool close);
    /// Connects the global left-button wheel gesture to the dispatcher, once per run.
    void activateMouseEvent(FunctionImpl* function);
    /// Quits through the quit sequence and starts the program again once it has quit.
    void quitAndRestart();
    /// The device tab widget of the browser window; null here.
    virtual QTabWidget* webTabWidget() const { return nullptr; }
    /// Hands an event text to the meeting page; the browser window implements it.
    virtual void sendDeviceEvent(QString event);
    /// Whether the dispatcher recognises with the streaming Google engine; the typing slot
    /// reads it.
    void setGoogleEngine(bool on) { m_googleEngine = on; }
    bool googleEngine() const { return m_googleEngine; }
    /// Switches the tray menu to its form during an application download, or back.
    void setUpdateDownloading(bool downloading) { m_tray->setUpdateDownloading(downloading); }

    QAction* trayAction(TrayAction which) const { return m_tray->action(which); }
    QMenu* trayMenu() const { return m_tray->menu(); }
    QSystemTrayIcon* trayIcon() const { return m_tray->icon(); }
    QVariantAnimation* blinkAnimation() const { return m_tray->blinkAnimation(); }
    SystemEventSource* systemEvents() const { return m_events; }
    QScreen* currentScreen() const { return m_screen; }
    BrowserSettingsDialog* browserSettingsDialog() const { return m_browserSettings.get(); }
    UpgradeDialog* upgradeDialog() const { return m_prompts->upgradeDialog(); }
    FirmwareUpgradeDialog* firmwareDialog() const { return m_prompts->firmwareDialog(); }
    /// The tip line of a firmware message code: verification and download failures; any other
    /// code clears the line.
    static QString firmwareTipText(int code) { return UpgradePrompts::firmwareTipText(code); }
    /// The system's device-change path, after the event source reported a change.
    void onDevicesChanged();

    /// The tray icon image and tool tip at rest.
    static const char* const LogoIcon;
    static const char* const BlinkIcon;
    static const char* const TrayToolTip;
    static const char* const AudioInputEvent;

signals:
    void lowBatteryWarning();
    void lowBatteryRecovery();
    /// True when the window is minimised or hidden by its close button; false when it is
    /// opened, restored or activated.
    void triggerFloatBallShow(bool isShow);
    /// A tray host started or ended on the desktop (TrayMenu::hostRunning).
    void trayHostChanged(bool running);

public slots:
    virtual void addDevice(DeviceContext* context) = 0;
    virtual void removeDevice(DeviceContext* context) = 0;
    virtual void onStatusCodeChanged(DeviceContext* context, StatusCodeType codeType) = 0;
    virtual void deviceStatusChange(NotifyType type, QVariant oldStatus, QVariant newStatus) = 0;
    virtual void changeSceen(QScreen* screen);
    virtual void showGptDialog(WebWindow* dialog, QString url = QString());
    /// Re-texts the seven tray actions from the loaded language texts.
    virtual void onLangChanged();
    /// The desktop's tray changed: asks again whether a tray host runs. When the host is gone
    /// while the window is hidden in the tray, the window comes back minimised, since nothing
    /// else would lead to it; toasts are no longer held back, as when it opens from the tray.
    void onTrayHostChanged();

    void firmwareUpgrade_doUpgrade(int model, int version) {
        m_prompts->firmwareUpgrade_doUpgrade(model, version);
    }
    void quitApplication(bool checked);
    void quitApplication();
    void setClipboard(QString text);
    void vkPasteSlot();
    /// The typing slots name the device by its key: they run queued, after the device may
    /// have gone.
    void typingSlot(QString deviceKey, QString newChar, QString oldChar, QString curWholeText,
                    int isFinish = -1);
    void typingEnterSlot(QString deviceKey);
    void btnMenu_Min_clicked(bool checked);
    void btnMenu_Min_clicked();
    void btnMenu_Close_clicked(bool checked);
    void btnMenu_Close_clicked();
    void btnMenu_Scan_clicked(bool checked);
    void btnMenu_Scan_clicked();
    void openTriggered(bool checked);
    void openTriggered();
    void checkUpgradeTriggered(bool checked);
    void checkUpgradeTriggered();
    void showProgressTriggered(bool checked);
    void showProgressTriggered();
    void showDeviceSnTriggered(bool checked);
    void showDeviceSnTriggered();
    void activatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason);
    void showBrowserSettingsTriggered(bool checked);
    void showBrowserSettingsTriggered();
    void upgrade_newVersion(QString version, bool isMandatory, QString title, QString content) {
        m_prompts->upgrade_newVersion(version, isMandatory, title, content);
    }
    void upgrade_downloadComplete(QString path) { m_prompts->upgrade_downloadComplete(path); }
    void upgrade_downloadProgress(double percent) { m_prompts->upgrade_downloadProgress(percent); }
    void upgrade_downloadStop(QString) { m_prompts->upgrade_downloadStop(); }
    void firmwareUpgrade_newVersion(QString version, QString title, QString content) {
        m_prompts->firmwareUpgrade_newVersion(version, title, content);
    }
    void firmwareUpgrade_downloadComplete(QString path, int fileSize) {
        m_prompts->firmwareUpgrade_downloadComplete(path, fileSize);
    }
    void firmwareUpgrade_upgradeProgress(int progress) {
        m_prompts->firmwareUpgrade_upgradeProgress(progress);
    }
    void firmwareUpgrade_messageTip(int code) { m_prompts->firmwareUpgrade_messageTip(code); }
    void firmwareUpgrade_checkOtaResult(bool success) {
        m_prompts->firmwareUpgrade_checkOtaResult(success);
    }
    /// A USB transfer that could not finish: its reason becomes the firmware prompt's tip.
    void firmwareUpgrade_failed(QString reason) { m_prompts->firmwareUpgrade_failed(reason); }
    void sltVariantChanged(QVariant value) { m_tray->showBlinkFrame(value); }
    void updateBrowserSetting(QMap<QString, QString> paramMap);

public:
    virtual void showNoDevicePage() = 0;
    virtual void removePlaceholderTabs() = 0;

protected:
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    /// The system close (the close button, Alt+F4) only puts the window away: the program
    /// lives on (see `putAway`).
    void closeEvent(QCloseEvent* event) override;
    /// Hides the window while a system tray shows its icon; without a tray (a desktop with no
    /// tray host) minimises it instead, so the task bar still leads back to it. Said once in
    /// the log.
    void putAway();

    /// First step of a quit, on the GUI thread: what reads the devices stops (the browser
    /// window adds its battery and area timers). The base removes the "SystemShortCut"
    /// keyboard handler.
    virtual void stopBackgroundWork();
    /// The device scans a device change and the Scan entry start; tests replace them.
    virtual void restartHidScan(int delayMs);
    virtual void searchHidDevices();
    virtual void startBluetoothScan(bool notify);

    /// Set by the dispatcher when it recognises with the streaming Google engine.
    bool m_googleEngine = false;
    bool m_maximized = false;
    QRect m_normalGeometry;

private:
    /// The Bluetooth plug-in's firmware progress reaches the prompts.
    void connectBluetoothProgress();
    /// Follows the tray host through the platform's signal, where the platform has one (X11).
    void watchTrayHost();
    /// `afterQuit` runs on the GUI thread once the event loop has been told to end.
    void runQuit(bool restart, std::function<void()> afterQuit = {});

    QScreen* m_screen = nullptr;
    std::unique_ptr<TrayMenu> m_tray;
    std::unique_ptr<BrowserSettingsDialog> m_browserSettings;
    std::unique_ptr<UpgradePrompts> m_prompts;
    SystemEventSource* m_events = nullptr;
    bool m_noTrayLogged = false;
    /// The last answer of TrayMenu::hostRunning.
    bool m_trayHostRunning = false;
};
