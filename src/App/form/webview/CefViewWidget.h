#pragma once

#include "device/ContextContainer.h"
#include "form/webview/QCefView.h"
#include "util/SimKeyFilter.h"

#include <QPointer>
#include <QRegion>
#include <QSharedPointer>
#include <QTimer>

#include <functional>

class Download;
class QProgressDialog;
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

    /// Whether the view holds the page it was sent to, loaded, whatever its origin: a view
    /// whose load failed holds the browser's error document, which has none of the page
    /// functions (setLang …); one still loading gets its language at its load end.
    bool holdsLoadedPage() const;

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
    /// The download's progress, made at each start; kept in front by the raise timer.
    QPointer<QProgressDialog> m_progressDialog;
    QTimer m_progressTimer;

    /// The "Save File" dialog of a document link: the chosen path, empty when cancelled.
    using SaveFileDialog = std::function<QString(QWidget* parent, const QString& initialPath)>;
    /// Tests put in their own; null restores the file dialog.
    static void setSaveFileDialog(SaveFileDialog dialog);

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
    void onDownloadStart(const QString& fileName, qint64 fileSize);
    void onDownloadUpdate(const QString& fileName, qint64 fileSize, qint64 currentSize);
    void onDownloadStop();
    void onDownloadError(const QString& error);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    /// A page asked for a new window: the ignore list and other web addresses go to the
    /// system's browser, document links to the view's download, a device tab's address to the
    /// main window's AI page. Never makes a view.
    QCefView* onNewBrowser(int64_t sourceFrameId, const QString& url, const QString& name,
                           CefWindowOpenDisposition targetDisposition, QRect& rect,
                           QCefSetting& settings) override;
    /// Popups open as the browser layer opens them, on red.
    bool onNewPopup(int64_t frameId, const QString& targetUrl, QString& targetFrameName,
                    CefWindowOpenDisposition targetDisposition, QRect& rect, QCefSetting& settings,
                    bool& disableJavascriptAccess) override;
    /// Downloads the browser runs itself go to the process's download manager.
    void onNewDownloadItem(const QSharedPointer<QCefDownloadItem>& item,
                           const QString& suggestedName) override;
    void onUpdateDownloadItem(const QSharedPointer<QCefDownloadItem>& item) override;

private:
    void onLoadError(int browserId, int64_t frameId, bool isMainFrame, int errorCode,
                     const QString& errorMsg, const QString& failedUrl);
    bool runLogged(const QString& script);
    void applyZoom(double level, bool save);
    /// The error page's load ended: it gets the last error, once.
    void sendLoadError();
    /// The error page failed: the retry cycle ends here.
    bool m_errorPageFailed = false;
    /// The error's call for the error page on its way; empty once sent or dropped.
    QString m_pendingLoadError;
};
