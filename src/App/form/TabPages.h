#pragma once

#include "form/ZoomLevels.h"

#include <QString>
#include <QVector>

class CefViewWidget;
class DeviceContext;
class QSize;
class QTabWidget;
class QVariant;
class WebMainWindow;
class WebWindow;
class WebviewWidget;
class ZTabBar;
enum NotifyType : int;

/// The main window's device-tab pages: device state handed into them, their set-up at load
/// end and their zoom, and bringing a device's AI page or another page path to the front.
class TabPages {
public:
    /// Over the window's tab widget, which may come later than the window itself.
    explicit TabPages(WebMainWindow& window);

    // --- device state in pages ---

    /// The device page: the current tab when it is of type 1, else the first such tab.
    CefViewWidget* devicePageView() const;
    void setBattery(int battery);
    void setCurrentDpi(int dpiIx, int dpiVal);
    void setRptRate(int rptRateIx, int rptRateVal);
    void setLightingEffect(int status, int effectIx);
    void showFirmwareUpgrade(int flag);
    void updateSoundRecording();
    void setSerialNum(const QString& serial);
    void updateCursor(int value);
    void hideDeviceMenus();
    /// A device status change: the strip repaints and a known battery level signals low or
    /// recovered through the window.
    void deviceStatusChange(NotifyType type, const QVariant& newStatus);
    /// Every device listener is asked to report itself, battery level included.
    void refreshBatteryLevels();
    void updateBatteryToWebDev();
    /// The first tab whose record names "conferenceAssistant"; null when none.
    WebviewWidget* meetingPageView() const;
    void onMeetingVoice(int type, const QString& text);
    void updateMeetingSoundRecording();
    void sendDeviceEvent(const QString& event);
    /// The current page back to its tab's start page.
    void goHome();

    // --- load end and zoom ---

    void onLoadEnd(WebviewWidget* webView, DeviceContext* context);
    /// Hides the speech vendor's logos in the page, for the life of the page.
    void removeXfLogo(CefViewWidget* view);
    /// Applies the stored zoom of the tab at `index` without saving it.
    void restoreZoom(int index);
    /// Every page takes the level of the pixel ratio and saves it.
    void zoom(double pixelRatio);
    /// Stores the pages' levels in tab order while a device is shown.
    void saveZoomLevel();
    /// The outside AI site's value: MD5 over the serial, the low bytes of model and time as
    /// one character each, and the secret.
    static QString outsideAiSignature(const QString& serial, int model, qint64 timeMs,
                                      const QString& secret);
    /// MD5 over the encrypted device information followed by its key.
    static QString deviceInfoSignature(const QString& cipherText, const QString& key);

    // --- AI views ---

    void changeToAiView(const QString& url);
    void changeToTheAiView(int index, const QString& url);
    void switchAIPage(const QString& url);
    /// Shows tab `index` and, with an address, loads that page path into it: -1 for an index
    /// out of range, 1 when no address was given, 0 when it navigated.
    int changeViewUrl(int index, const QString& url, const QString& tabTitle);
    /// Reloads the current tab's page; the error page loads its tab's page path anew.
    void refreshPage();
    /// The device logic's page windows: hidden, of the size, with the mark as script types and
    /// no page loaded yet. The window installs it as `DeviceServices::createPageWindow`.
    static WebWindow* createPageWindow(const QString& url, const QString& mark,
                                       DeviceContext* context, const QSize& size);

private:
    /// The window's tab widget; null until its widgets are built.
    QTabWidget* tabWidget() const;
    ZTabBar* bar() const;
    /// The page view of the tab, when it is a device-tab view.
    WebviewWidget* tabViewAt(int index) const;
    /// The strip indexes of the device's own tabs that hold a device-tab view.
    QVector<int> deviceTabIndexes(DeviceContext* context) const;
    /// Makes the tab current in the pages and the strip.
    void selectTab(int index);
    /// Shows the window when hidden, restores it when minimised, and activates it.
    void showForPage();
    /// Focuses the page's AI input; the selected key action takes the page's script types.
    void focusAiPage(WebviewWidget* view);

    WebMainWindow& m_window;
    /// The pages' zoom levels and their setting.
    ZoomLevels m_zoom;
};
