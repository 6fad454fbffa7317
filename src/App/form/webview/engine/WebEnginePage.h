#pragma once

#include "form/webview/BrowserEngine.h"
#include "form/webview/QCefSetting.h"

#include <QObject>
#include <QPointer>

class PageBridge;
class QCefView;
class QWebEngineDownloadItem;
class QWebEngineView;

/// One page view's engine side: a Qt WebEngine view on the browser profile, its page with the
/// page bridge on the web channel and the bridge script, reporting to its QCefView.
class WebEnginePage : public QObject, public PageEngine {
    Q_OBJECT
public:
    WebEnginePage(QCefView* owner, const QCefSetting& setting);
    ~WebEnginePage() override;

    QWidget* widget() override;
    QWebEngineView* webView() override { return m_view; }
    void load(const QString& url) override;
    QString url() const override;
    QString requestedUrl() const override;
    void reload() override;
    void runJavaScript(const QString& code) override;
    void setZoomFactor(double factor) override;
    double zoomFactor() const override;
    void setAcceptDrops(bool accept) override;
    void showDevTools() override;
    void answer(qint64 id, bool success, const QString& response, int error) override;

    /// A popup no view takes: a plain window of its own, closed by the page or the user.
    static void openPopupWindow(const QUrl& url, const QCefSetting& setting);
    /// Deletes every page this module made that is still there, each with the top-level
    /// window that shows it (or its view's window), after the deletions that closed windows
    /// left pending. For the program's end, when no event loop runs any more.
    static void deletePages();
    /// How many pages this module made are there now.
    static int livePages();

    /// How long a new window's hidden page waits for its address, and how many may wait at
    /// once per view (further new windows are refused until one goes). Tests shorten them.
    struct CaptureLimits {
        int waitMs = 10000;
        int maxWaiting = 8;
    };
    static CaptureLimits& captureLimits();
    /// The hidden pages of the view's new windows that still wait for their address.
    static int waitingCapturePages(const QObject* view);

private:
    class Page;
    class CapturePage;
    /// The profile's download requests go to the view whose page asked.
    static void onDownloadRequested(QWebEngineDownloadItem* download);

    QCefView* m_owner;
    QWebEngineView* m_view = nullptr;
    Page* m_page = nullptr;
    PageBridge* m_bridge = nullptr;
    QPointer<QWebEngineView> m_devTools;
};
