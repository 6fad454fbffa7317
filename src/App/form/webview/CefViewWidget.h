#pragma once

#include "device/ContextContainer.h"
#include "form/webview/QCefView.h"
#include "util/SimKeyFilter.h"

#include <QRegion>
#include <QSharedPointer>

class Download;
class QScreen;
class QWindow;

/// The page view every page of the program runs in: the browser widget with the device it
/// belongs to, the cloud-desktop key filter, window dragging from the page, load-error retries
/// and zoom, and the page function calls.
class CefViewWidget : public QCefView, public ContextContainer {
    Q_OBJECT
public:
    CefViewWidget(const QString& url, const QCefSetting* setting, QWidget* parent);
    ~CefViewWidget() override;

    /// Whether the address is the error page's, as requested or as redirected into the page
    /// folder's scheme.
    static bool isErrorPage(const QString& address);

    /// Clamps to [-5, 5], applies, and with save has the main window store it.
    void setZoom(double level, bool save);

    /// Page functions (every script goes through runJs).
    void setLang(const QString& language);
    bool setBattery(int battery);
    bool setCurrentDpi(int dpiIndex);
    bool setRptRate(int rptRateIndex);
    bool setLightingEffect(int status, int effectIndex);
    bool updateBattery(int battery);
    bool showFirmwareUpgrade(int show);
    bool updateCursor(int value);
    bool updateSoundRecording();
    bool setSerialNum(const QString& serial);
    bool hiddenMenu();
    void onDeviceEvent(const QString& eventJson);
    /// Only a JSON object text is handed over; anything else is logged and not run.
    void onVoiceCallback(const QString& messageJson);

    QWindow* m_nativeWindow = nullptr;
    QRegion m_draggableRegion;
    QRegion m_nonDraggableRegion;
    /// The level last applied, within [-5, 5].
    double m_zoomLevel = 0.0;
    /// The window that made the view; zoom saves go to it when it is the main window.
    QWidget* m_parentWindow = nullptr;
    SimKeyFilter m_keyFilter;
    /// Reloads tried since construction or since the error page was last shown.
    int m_loadErrorCount = 0;
    /// Cleared just before the view's tab goes; a late load end is then ignored.
    bool m_active = true;
    /// Set by the main window's load-end handling.
    bool m_loaded = false;
    /// The view's own file download; one at a time, gone with the view.
    QSharedPointer<Download> m_download;

signals:
    /// The view's file download (sizes in bytes; fileSize 0 when unknown).
    void downloadStart(const QString& fileName, qint64 fileSize);
    void downloadUpdate(const QString& fileName, qint64 fileSize, qint64 currentSize);
    void downloadStop();
    void downloadError(const QString& error);

public slots:
    /// Runs a script in the main frame; false, with the error line, when anything fails.
    /// Invokable by name from other threads (queued).
    bool runJs(const QString& code);
    void zoomout();
    void zoomin();
    void onScreenChanged(QScreen* screen);
    void onNativeBrowserWindowCreated(QWindow* window);
    void onDraggableRegionChanged(QRegion draggableRegion, QRegion nonDraggableRegion);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void onLoadError(int browserId, int64_t frameId, bool isMainFrame, int errorCode,
                     const QString& errorMsg, const QString& failedUrl);
    bool runLogged(const QString& script);
    void applyZoom(double level, bool save);
    /// The error page failed: the retry cycle ends here.
    bool m_errorPageFailed = false;
};
