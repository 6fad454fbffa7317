#pragma once

#include "device/DeviceTab.h"
#include "form/IMainWindow.h"
#include "form/WindowSizing.h"
#include "util/MainWindowOps.h"

#include <QJsonObject>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QRect>
#include <QVector>

#include <functional>
#include <memory>

class CefViewWidget;
class DevicePageHost;
class DevicePages;
class MenuPages;
class ProxyTestInterface;
class QCefSetting;
class QScreen;
class QStatusBar;
class QTimer;
class TabPages;
class WebWinTopLeftPanel;
class WebWinTopRightPanel;
class WebviewWidget;
class ZTabBar;
class ZTabWidget;

namespace Ui {
class WebMainWindow;
}

class TabFilter;
class TabStrip;
class WheelZoomFilter;

/// The program's main window: a frameless window of device pages in tabs, with the tab strip
/// and its corner panels, the update-package prompt, the battery and area timers, Ctrl+wheel
/// zoom and the screenshot-translation shortcut.
class WebMainWindow : public IMainWindow, public MainWindowOps {
    Q_OBJECT
public:
    explicit WebMainWindow(QWidget* parent = nullptr);
    ~WebMainWindow() override;

    QTabWidget* webTabWidget() const override;
    void hidePrivacyWindow(bool close) override { IMainWindow::hidePrivacyWindow(close); }
    DeviceContext* pendingPrivacyContext() const override { return privacyContext; }
    using IMainWindow::quitApplication;
    void quitApplication(bool checked) override { IMainWindow::quitApplication(checked); }
    void setGoogleEngine(bool on) override { IMainWindow::setGoogleEngine(on); }
    /// The current tab's page view; null when it is none. Invoked by name by the typing slots.
    Q_INVOKABLE CefViewWidget* currentWebView() const;
    QWidget* currentPageView() const override;
    QString pageUrlAt(int index) const override;
    /// The page view of a tab; null out of range or when the page is no page view.
    CefViewWidget* webViewAt(int index) const;
    /// The first tab index whose page is `view`; -1 for null or none.
    int indexOfView(WebviewWidget* view) const;
    /// False only when the current device's tab at `index` opens outside (action "1").
    bool isInternalTab(int index) const;

    /// Makes the update-package prompt visible; it stays until the program ends.
    void showPackageTip();
    /// Builds the widgets when they are not there yet. A hidden start leaves them until its
    /// event loop has served a moment; a device, a show or a queued call builds them at once.
    void ensureWidgets();
    bool widgetsBuilt() const { return ui != nullptr; }
    void setVisible(bool visible) override;
    /// The "SystemShortCut" keyboard handler: starts screenshot translation when the first
    /// device setting's shortcut matches a key press.
    bool onSystemShortcut(int keyMessage, int virtualKey, Qt::KeyboardModifiers modifiers);
    /// Ctrl+wheel over the active window queues a zoom step of the current page; true when
    /// it queued one. The event always passes on.
    bool onWheel(int delta, Qt::KeyboardModifiers modifiers);
    void onNetworkState(bool online);

    QStatusBar* packageStatusBar() const { return m_packageStatusBar; }
    QTimer* batteryTimer() const { return m_batteryTimer.get(); }
    QTimer* areaTimer() const { return m_areaTimer.get(); }
    WebWinTopLeftPanel* leftPanel() const { return topLeftPanel; }
    WebWinTopRightPanel* rightPanel() const { return topRightPanel; }

    /// The widget `adToggled` shows and hides; the window makes none itself.
    QPointer<QWidget> adWidget;

    // --- device page lifecycle ---

    /// The privacy step of a device: its page, the privacy page, or a backend question.
    void checkPrivacyStatus(DeviceContext* context);
    /// The backend's privacy answer for the device under `key` (the context is looked up
    /// when it arrives; a device gone by then is left alone).
    void onPrivacyStatus(const QString& key, int model, const QString& body);
    /// Builds the device page; a device shown before gives way first.
    void initDevicePage(DeviceContext* context);
    /// Takes a device out of the window and the run environment without deleting its
    /// context: the page, timers and current device change only when it is the one shown.
    Q_INVOKABLE void detachDevice(DeviceContext* context) override;
    /// The configuration reload: every device is detached and deleted, the factories read
    /// their product folders again and a scan starts.
    void onReloadDeviceConfig();
    /// The release check of a device with a negative model; ends in the privacy step.
    void checkNewModelRelease(DeviceContext* context);
    /// The cloud refresh of a shown device, 2000 ms after its page was built.
    void refreshCloudData(DeviceContext* context, int vid, int pid, int model, QString uuid);
    /// The release check of the refresh: a released product's configuration is pulled for
    /// the next start; in developer mode a toast tells the outcome.
    void checkProductReleaseStatus(int vid, int pid, int model, QString uuid);
    /// The login statistics event of a device login.
    void sendLoginStatistics();
    /// The device login's answer for a device still present.
    void onDeviceLogin(DeviceContext* context, QString message, int code);

    // --- device state in pages ---

    /// The first tab whose record names "conferenceAssistant"; null when none.
    WebviewWidget* meetingPageView() const;
    void updateSoundRecording() override;
    void setSerialNum(QString serial);
    void updateCursor(int value);
    void hideDeviceMenus();
    void updateMeetingSoundRecording();
    void sendDeviceEvent(QString event) override;

    // --- load end and zoom ---

    /// Hides the speech vendor's logos in the page, for the life of the page.
    void removeXfLogo(CefViewWidget* view);
    /// Applies the stored zoom of the tab at `index` without saving it.
    void restoreZoom(int index);

    /// The debug-mode and development words looked for in /Debug/EnableDebugUI.
    static const char* const DebugModeWord;
    static const char* const DevelopmentWord;

    // --- main and debug menus ---

    /// Builds the main menu and connects the panel buttons; once, by the constructor.
    void initMenu();
    /// Builds the debug menu again from /Debug/EnableDebugUI.
    void initDebugMenu();
    /// The logo gesture: the full debug mode, stored for later starts too.
    void enableDebugMode(int type);
    /// The steps of the audio-file test of voice typing.
    void startAudioFileTest();
    void pollAudioFileTest();
    void restartAudioFileTest();
    bool audioFileTestRunning() const;
    /// The engine list the proxy test is given: one object per engine account (appId) with
    /// the recognition languages it serves.
    static QString proxyTestEngines();
    /// The proxy test on the plug-in; without one it stops once the engine list is made.
    void startProxyTest(ProxyTestInterface* tester);
    void onProxySwitched(QString url);
    /// The 500 ms poll of a running audio-file test; null until the test starts.
    QTimer* audioTestTimer = nullptr;
    /// The fourteen entry texts of the debug menu, by index.
    static QStringList debugMenuTexts();

    // --- page addresses ---

    /// The address a page view loads for a page path ("a,b": home and abroad alternatives):
    /// web addresses unchanged, else a page of the local web server or a file under the data
    /// root, from the product's own folder when it has one. Empty for an empty path and for a
    /// path that would leave its root (logged).
    static QString pageUrl(DeviceContext* context, const QString& path);

    // --- device tabs (kept by the tab strip) ---

    /// Builds the tab row of the device after any tabs already there.
    void addTabs(DeviceContext* context);
    /// One tab at the index; false, and nothing made, for a tab without url.
    bool addWebTab(DeviceContext* context, int index, DeviceTab tab, int tabType);
    /// The cloud's recommended tabs for the current device, saved among its tab settings.
    void addRecommendTabs(QJsonObject reply);
    QVector<DeviceTab> readTabSettings(DeviceContext* context) const;
    void saveTabSettings(DeviceContext* context, const QVector<DeviceTab>& tabs);
    /// Takes every tab out of the row, with its entries, and deletes its view later.
    void removeAllTabs();
    /// The number of tabs the last `addTabs` made.
    int tabCount = 0;
    /// The views of multi-code tabs; a view goes when its tab goes.
    QVector<WebviewWidget*> multiCodeViews;

    // --- AI views ---

    /// Shows tab `index` and, with an address, loads that page path into it: -1 for an index
    /// out of range, 1 when no address was given, 0 when it navigated.
    int changeViewUrl(int index, const QString& url, const QString& tabTitle);

    // --- page windows ---

    /// Sizes a page window to half the width and 55 % of the height of the screen under the
    /// cursor, centres it there and shows it in front.
    void showPageWindow(WebWindow* window);
    /// The window of the menu pages (settings, support, feedback, status, device and tab
    /// settings) and the file search window: made on first use, kept for the window's life.
    WebWindow* settingsWindow = nullptr;
    WebWindow* searchWindow = nullptr;

    // --- screen sizing ---

    void buildUiSizeFactors();
    /// The scale factors, strip height and resolution table of the screen last taken.
    const WindowSizing& sizing() const { return m_sizing; }
    bool isMaximisedByHand() const { return m_maximized; }

public slots:
    void addDevice(DeviceContext* context) override;
    void deviceAuthorized(DeviceContext* context) override;
    void showFirmwareUpgrade(int flag) override;
    void onMeetingVoice(int type, QString text);
    void goHome();
    void removeDevice(DeviceContext* context) override;
    void onStatusCodeChanged(DeviceContext* context, StatusCodeType codeType) override;
    void deviceStatusChange(NotifyType type, QVariant oldStatus, QVariant newStatus) override;
    void switchAIPage(QString url);
    void changeSceen(QScreen* screen) override;
    void InitSceenUiSize(QScreen* screen);
    void zoom(double pixelRatio);
    double findZoomValue();
    void showGptDialog(WebWindow* dialog, QString url) override;
    void showGptDialog(WebWindow* dialog);
    void changeToAiView(QString url);
    void changeToAiView();
    void changeToTheAiView(int index, QString url);
    void showWin();
    bool showToFront(QWidget* topShowWidget);
    bool showToFront();
    void onOpenMenu();
    void onOpenDebugMenu();
    void btnMenu_Add_clicked();
    void onOpenSetting();
    void onOpenEverything() override;
    void onOpenPrivacy();
    void updateBatteryToWebDev();
    void onTimeout();
    void onOpenNimbetSetting();
    void saveZoomLevel();
    void onLangChanged() override;
    void reloadWebTab();
    void btnMenu_Max_clicked(bool checked) override;
    void setCurrentDpi(int dpiIx, int dpiVal);
    void setRptRate(int rptRateIx, int rptRateVal);
    void setBattery(int battery);
    void setLightingEffect(int status, int effectIx);
    void refreshPage();
    void checkUserArea();
    void updateAreaLanguage() override;
    void checkCustomVersion(QString webVersion);
    void closeCheckCustomVersionDlg(bool isOk);
    void onLoadEnd(WebviewWidget* webView, DeviceContext* context);
    void upgradeClicked();
    void tabCurrentChanged(int index);
    void tabClick(int index);
    void adToggled(bool checked);

public:
    void showNoDevicePage() override;
    void removePlaceholderTabs() override;

protected:
    void stopBackgroundWork() override;
    bool event(QEvent* event) override;

private:
    /// A device that leaves is taken out of the kept page windows, which outlive it.
    void releasePageWindows(DeviceContext* context);
    /// The strip over this window's page views, its page bridge and load-end handling.
    std::unique_ptr<TabStrip> makeTabStrip();
    /// The debug tabs the settings ask for, then the no-device tab in front of them.
    void addStartTabs();
    /// The page view of the tab, when it is a device-tab view.
    WebviewWidget* tabViewAt(int index) const;
    ZTabBar* zTabBar() const;
    /// The page-window maker that was installed before this window's.
    std::function<WebWindow*(const QString&, const QString&, DeviceContext*, const QSize&)>
        m_previousPageWindowMaker;

    /// The screen fit's factors and sizes (`uiScaleFactor`, `scaleFactor`, the strip's base
    /// height and `uiSizeFactors`).
    WindowSizing m_sizing;
    /// Device state, load end, zoom and the AI views of the device-tab pages.
    std::unique_ptr<TabPages> m_pages;
    /// The tab rows, tab settings and strip events, over the form's pages once they are built.
    std::unique_ptr<TabStrip> m_tabStrip;
    WebWinTopRightPanel* topRightPanel = nullptr;
    WebWinTopLeftPanel* topLeftPanel = nullptr;
    QStatusBar* m_packageStatusBar = nullptr;
    /// The newer custom web version waiting for the user's confirmation.
    QString m_customWebVersion;
    /// An update package is ready: the prompt shows, also when its widgets come later.
    bool m_packageReady = false;
    /// The menus, the debug entries and the page windows; made first, as the widgets' build
    /// calls on it.
    std::unique_ptr<MenuPages> m_menuPages;
    /// What the device pages use of this window, and the host that gives it them.
    class DevicePagesHost;
    std::unique_ptr<DevicePageHost> makeDevicePageHost();
    /// The device pages' life cycle, over the host above.
    std::unique_ptr<DevicePages> m_devicePages;

    // The parts the window owns without a Qt parent, declared so that they go in its teardown
    // order, the last first: the form, the battery timer, the area timer, the wheel filter,
    // then the tab strip's filter.
    std::unique_ptr<TabFilter> tabFilter;
    std::unique_ptr<WheelZoomFilter> m_wheelFilter;
    std::unique_ptr<QTimer> m_areaTimer;
    std::unique_ptr<QTimer> m_batteryTimer;
    std::unique_ptr<Ui::WebMainWindow> ui;
};
