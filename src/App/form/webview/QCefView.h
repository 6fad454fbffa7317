#pragma once

#include "form/webview/QCefQuery.h"
#include "form/webview/QCefSetting.h"

#include <QPointer>
#include <QRegion>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QVariantList>
#include <QWidget>

#include <cstdint>

class PageEngine;
class QCefDownloadItem;
class QUrl;
class QWebEngineView;
class QWindow;

/// Where the browser wants a new window's content to go.
enum class CefWindowOpenDisposition {
    Unknown,
    CurrentTab,
    SingletonTab,
    NewForegroundTab,
    NewBackgroundTab,
    NewPopup,
    NewWindow,
    SaveToDisk,
    OffTheRecord,
    IgnoreAction
};

/// The browser widget every page view is built on: one Qt WebEngine view on the default
/// profile with the page bridge on its web channel, under the names its callers use. Made
/// with "load when shown" settings, it makes its page (and so loads and starts the browser
/// engine, see BrowserEngine) only when first shown or first used; until then it keeps the
/// address and zoom it is given.
class QCefView : public QWidget {
    Q_OBJECT
public:
    /// Loads the address at once when it is not empty; the settings may be null.
    QCefView(const QString& url, const QCefSetting* setting, QWidget* parent = nullptr,
             Qt::WindowFlags flags = Qt::WindowFlags());
    ~QCefView() override;

    void navigateToUrl(const QString& url);
    /// The address the page reports (after redirects: a page-folder page reports its scheme).
    QString url() const;
    void browserReload();
    /// Runs the script in the main frame; true when it was handed to the browser. The result
    /// is never read.
    bool executeJavascriptWithResult(int64_t frameId, const QString& code, const QString& url,
                                     int context);
    /// Browser zoom level: factor 1.2 to the power of the level.
    void setZoomLevel(double level);
    double zoomLevel() const;
    /// Opens the browser's developer tools for this page in a window of their own.
    void showDevTools();
    void setEnableDragAndDrop(bool enable);
    int browserId() const { return m_browserId; }
    /// The main frame's last load ended well and no other has started since: the page the
    /// view was sent to is the document it holds (not the browser's error document, not a
    /// page still on its way).
    bool pageLoaded() const { return m_pageLoaded; }

    /// The browser view inside, for the program's own tests and tools; makes the page first.
    QWebEngineView* webView();
    /// Installs an event filter where input arrives (the render widget), again whenever the
    /// browser replaces that widget.
    void addInputFilter(QObject* filter);

signals:
    /// The main frame finished loading (status 0: the browser gives none).
    void loadEnd(int browserId, int64_t frameId, bool isMainFrame, int httpStatusCode);
    void loadError(int browserId, int64_t frameId, bool isMainFrame, int errorCode,
                   const QString& errorMsg, const QString& failedUrl);
    /// In view coordinates; from the page's computed -webkit-app-region.
    void draggableRegionChanged(const QRegion& draggableRegion, const QRegion& nonDraggableRegion);
    void nativeBrowserCreated(QWindow* window);
    void invokeMethod(int browserId, int64_t frameId, const QString& method,
                      const QVariantList& arguments);
    void cefQueryRequest(int browserId, int64_t frameId, const QCefQuery& query);

public slots:
    /// Sends a query's answer back to the page; invoked by name by the query bridge. A
    /// cancelled or unknown query is dropped.
    void responseQCefQuery(const QCefQuery& query);

public:
    /// The fixed error the browser layer reports for a failed load: Qt WebEngine tells neither
    /// the code nor the text.
    static constexpr int LoadFailedCode = -2;
    static const char* const LoadFailedText;

protected:
    /// A page asked for a new browser window; null: none is made.
    virtual QCefView* onNewBrowser(int64_t sourceFrameId, const QString& url, const QString& name,
                                   CefWindowOpenDisposition targetDisposition, QRect& rect,
                                   QCefSetting& settings);
    /// A popup is about to open; true cancels it.
    virtual bool onNewPopup(int64_t frameId, const QString& targetUrl, QString& targetFrameName,
                            CefWindowOpenDisposition targetDisposition, QRect& rect,
                            QCefSetting& settings, bool& disableJavascriptAccess);
    virtual void onNewDownloadItem(const QSharedPointer<QCefDownloadItem>& item,
                                   const QString& suggestedName);
    virtual void onUpdateDownloadItem(const QSharedPointer<QCefDownloadItem>& item);

    /// The browser has the press already; subclasses see it here in view coordinates.
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    /// The browser module's page reports to its view through these.
    friend class WebEnginePage;
    /// A page of this view asked for a new window and its first navigation named the address.
    void onNewWindowRequested(const QUrl& url, CefWindowOpenDisposition disposition);
    void onNavigationAccepted() { ++m_navigations; }
    void onLoadStarted() {
        m_loadStartedAt = m_navigations;
        m_pageLoaded = false;
    }
    void onQueryRequested(const QString& request, qint64 id);
    void onQueryCancelled(qint64 id) { m_pendingQueries.remove(id); }
    void onLoadFinished(bool ok);
    void onRegionsReported(const QVariantList& draggable, const QVariantList& nonDraggable);
    /// Follows the browser's render widget: filters go onto each new one.
    void trackRenderWidget();
    /// The engine's page with its view and bridge, then the kept address; once.
    void createPage();

    int m_browserId;
    QCefSetting m_setting;
    QString m_pendingUrl;
    double m_zoomFactor = 1.0;
    /// A child object of this view; null until the page is made (or without an engine).
    PageEngine* m_engine = nullptr;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_renderWidget;
    QList<QPointer<QObject>> m_inputFilters;
    QSet<int64_t> m_pendingQueries;
    bool m_pageAsked = false;
    bool m_nativeReported = false;
    /// Main-frame navigations accepted so far, and the count when the current load started:
    /// a failed load that a newer navigation followed was only cut short.
    quint64 m_navigations = 0;
    quint64 m_loadStartedAt = 0;
    bool m_pageLoaded = false;
};
