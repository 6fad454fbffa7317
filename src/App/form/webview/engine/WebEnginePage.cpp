#include "form/webview/engine/WebEnginePage.h"

#include "form/webview/QCefDownloadItem.h"
#include "form/webview/QCefView.h"
#include "form/webview/engine/PageBridge.h"

#include "QsLog.h"
#include "config/BrowserConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineDownloadItem>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace {
// Qt's channel client first, then the page API on top of it; read once.
const QString& bridgeScript() {
    static const QString script = [] {
        QString text;
        for (const char* name : {":/qtwebchannel/qwebchannel.js", ":/webview/callbridge.js"}) {
            QFile file(QString::fromLatin1(name));
            if (!file.open(QIODevice::ReadOnly)) {
                QLOG_ERROR() << "page bridge script missing:" << name;
                continue;
            }
            text += QString::fromUtf8(file.readAll()) + QLatin1Char('\n');
        }
        return text;
    }();
    return script;
}

// Every page of ours that is still there; GUI thread. Never destroyed: pages may go while
// the process's statics do.
QSet<QWebEnginePage*>& trackedPages() {
    static auto* pages = new QSet<QWebEnginePage*>;
    return *pages;
}

QWebEnginePage* track(QWebEnginePage* page) {
    trackedPages().insert(page);
    QObject::connect(page, &QObject::destroyed, [page] { trackedPages().remove(page); });
    return page;
}

/// A window of its own beside the program's: closing it is no request to end the program,
/// whatever else is hidden at that moment (only the quit sequence ends it).
void makeSideWindow(QWidget* window) {
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setAttribute(Qt::WA_QuitOnClose, false);
}

CefWindowOpenDisposition dispositionOf(QWebEnginePage::WebWindowType type) {
    switch (type) {
    case QWebEnginePage::WebDialog:
        return CefWindowOpenDisposition::NewPopup;
    case QWebEnginePage::WebBrowserTab:
        return CefWindowOpenDisposition::NewForegroundTab;
    case QWebEnginePage::WebBrowserBackgroundTab:
        return CefWindowOpenDisposition::NewBackgroundTab;
    case QWebEnginePage::WebBrowserWindow:
        return CefWindowOpenDisposition::NewWindow;
    }
    return CefWindowOpenDisposition::Unknown;
}

/// A download of the engine, as the page views see it.
class WebEngineDownloadItem : public QCefDownloadItem {
public:
    WebEngineDownloadItem(QWebEngineDownloadItem* item, QWidget* window)
        : QCefDownloadItem(window), m_item(item) {}

    int id() const override { return m_item ? int(m_item->id()) : 0; }
    QString suggestedFileName() const override {
        return m_item ? m_item->suggestedFileName() : QString();
    }
    QString fullPath() const override {
        return m_item ? QDir(m_item->downloadDirectory()).filePath(m_item->downloadFileName())
                      : QString();
    }
    qint64 totalBytes() const override { return m_item ? m_item->totalBytes() : 0; }
    qint64 receivedBytes() const override { return m_item ? m_item->receivedBytes() : 0; }
    bool isCanceled() const override {
        // An item the browser has dropped can make no more progress.
        return !m_item || m_item->state() == QWebEngineDownloadItem::DownloadCancelled ||
               m_item->state() == QWebEngineDownloadItem::DownloadInterrupted;
    }
    bool isComplete() const override {
        return m_item && m_item->state() == QWebEngineDownloadItem::DownloadCompleted;
    }
    void cancel() override {
        if (m_item)
            m_item->cancel();
    }

protected:
    bool awaitsTarget() const override {
        return m_item && m_item->state() == QWebEngineDownloadItem::DownloadRequested;
    }
    bool present() const override { return m_item; }
    void acceptInto(const QString& folder, const QString& fileName) override {
        m_item->setDownloadDirectory(folder);
        m_item->setDownloadFileName(fileName);
        m_item->accept();
    }

private:
    QPointer<QWebEngineDownloadItem> m_item;
};
} // namespace

/// The page of one view: counts main-frame navigations and logs the page's console.
class WebEnginePage::Page : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, QCefView* view)
        : QWebEnginePage(profile, view), m_view(view) {}

    QCefView* view() const { return m_view; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        // A redirect continues the same load.
        if (isMainFrame && type != NavigationTypeRedirect)
            m_view->onNavigationAccepted();
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override {
        if (level == ErrorMessageLevel)
            QLOG_WARN() << "page console:" << message << source << line;
        else
            QLOG_DEBUG() << "page console:" << message << source << line;
    }

private:
    QCefView* m_view;
};

/// What a page's new window is made with: never shown, it learns the address from its first
/// navigation, hands it to the view and goes (Qt WebEngine tells the address no other way).
/// One that has not navigated within the wait goes too: a window.open() that never loads
/// anything would keep it for the view's life.
class WebEnginePage::CapturePage : public QWebEnginePage {
public:
    CapturePage(QWebEngineProfile* profile, QCefView* view, WebWindowType type)
        : QWebEnginePage(profile, view), m_view(view), m_type(type) {
        QTimer::singleShot(captureLimits().waitMs, this, [this] {
            if (m_done)
                return;
            m_done = true;
            QLOG_DEBUG() << "new window without an address given up";
            deleteLater();
        });
    }

    bool waiting() const { return !m_done; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (!isMainFrame || m_done)
            return false;
        m_done = true;
        // Out of the browser's call: the view may open a dialog.
        QPointer<QCefView> view(m_view);
        const CefWindowOpenDisposition disposition = dispositionOf(m_type);
        QMetaObject::invokeMethod(
            m_view,
            [view, url, disposition] {
                if (view)
                    view->onNewWindowRequested(url, disposition);
            },
            Qt::QueuedConnection);
        deleteLater();
        return false;
    }

private:
    QCefView* m_view;
    WebWindowType m_type;
    bool m_done = false;
};

WebEnginePage::CaptureLimits& WebEnginePage::captureLimits() {
    static CaptureLimits limits;
    return limits;
}

int WebEnginePage::waitingCapturePages(const QObject* view) {
    int waiting = 0;
    for (const QObject* child : view->children()) {
        const auto* capture = dynamic_cast<const CapturePage*>(child);
        waiting += capture && capture->waiting() ? 1 : 0;
    }
    return waiting;
}

QWebEnginePage* WebEnginePage::Page::createWindow(WebWindowType type) {
    // A page that opens windows faster than they navigate gets no more than the bound.
    if (waitingCapturePages(m_view) >= captureLimits().maxWaiting) {
        QLOG_DEBUG() << "new window refused: too many wait for their address";
        return nullptr;
    }
    return track(new CapturePage(profile(), m_view, type));
}

WebEnginePage::WebEnginePage(QCefView* owner, const QCefSetting& setting)
    : QObject(owner), m_owner(owner) {
    QWebEngineProfile* profile = BrowserConfig::profile();
    static QSet<QWebEngineProfile*> routed;
    if (!routed.contains(profile)) {
        routed.insert(profile);
        connect(profile, &QWebEngineProfile::downloadRequested, profile,
                &WebEnginePage::onDownloadRequested);
        // On the profile, not the page: a page's own scripts do not follow it into the
        // renderer that a navigation away from the browser's error page starts, so the
        // program's error page after a failed load came up without the bridge. The profile's
        // scripts go to every renderer it starts.
        QWebEngineScript script;
        script.setName(QStringLiteral("callbridge"));
        script.setSourceCode(bridgeScript());
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        profile->scripts()->insert(script);
    }
    if (!setting.acceptLanguageList().isEmpty())
        profile->setHttpAcceptLanguage(setting.acceptLanguageList());

    m_view = new QWebEngineView(owner);
    m_page = new Page(profile, owner);
    track(m_page);
    if (setting.backgroundColor().isValid())
        m_page->setBackgroundColor(setting.backgroundColor());
    m_view->setPage(m_page);

    m_bridge = new PageBridge(m_page, m_page);
    auto* channel = new QWebChannel(m_page);
    channel->registerObject(QStringLiteral("CallBridge"), m_bridge);
    m_page->setWebChannel(channel);

    connect(m_bridge, &PageBridge::queryRequested, owner,
            [owner](const QString& request, qint64 id) { owner->onQueryRequested(request, id); });
    connect(m_bridge, &PageBridge::queryCancelled, owner,
            [owner](qint64 id) { owner->onQueryCancelled(id); });
    connect(m_bridge, &PageBridge::methodInvoked, owner,
            [owner](const QString& method, const QVariantList& arguments) {
                emit owner->invokeMethod(owner->browserId(), 0, method, arguments);
            });
    connect(m_bridge, &PageBridge::regionsReported, owner,
            [owner](const QVariantList& draggable, const QVariantList& nonDraggable) {
                owner->onRegionsReported(draggable, nonDraggable);
            });
    connect(m_page, &QWebEnginePage::loadStarted, owner, [owner] { owner->onLoadStarted(); });
    connect(m_page, &QWebEnginePage::loadFinished, owner,
            [owner](bool ok) { owner->onLoadFinished(ok); });
}

WebEnginePage::~WebEnginePage() {
    if (m_devTools)
        delete m_devTools.data();
}

QWidget* WebEnginePage::widget() {
    return m_view;
}

void WebEnginePage::load(const QString& url) {
    m_page->load(QUrl::fromUserInput(url));
}

QString WebEnginePage::url() const {
    return m_page->url().toString();
}

QString WebEnginePage::requestedUrl() const {
    return m_page->requestedUrl().toString();
}

void WebEnginePage::reload() {
    m_page->triggerAction(QWebEnginePage::Reload);
}

void WebEnginePage::runJavaScript(const QString& code) {
    m_page->runJavaScript(code, QWebEngineScript::MainWorld);
}

void WebEnginePage::setZoomFactor(double factor) {
    m_view->setZoomFactor(factor);
}

double WebEnginePage::zoomFactor() const {
    return m_view->zoomFactor();
}

void WebEnginePage::setAcceptDrops(bool accept) {
    m_view->setAcceptDrops(accept);
}

void WebEnginePage::showDevTools() {
    if (!m_devTools) {
        m_devTools = new QWebEngineView();
        makeSideWindow(m_devTools);
        m_devTools->resize(1000, 700);
        m_page->setDevToolsPage(track(m_devTools->page()));
    }
    m_devTools->show();
    m_devTools->raise();
}

void WebEnginePage::answer(qint64 id, bool success, const QString& response, int error) {
    m_bridge->answer(id, success, response, error);
}

void WebEnginePage::openPopupWindow(const QUrl& url, const QCefSetting& setting) {
    auto* window = new QWebEngineView();
    makeSideWindow(window);
    auto* page = track(new QWebEnginePage(BrowserConfig::profile(), window));
    if (setting.backgroundColor().isValid())
        page->setBackgroundColor(setting.backgroundColor());
    window->setPage(page);
    connect(page, &QWebEnginePage::windowCloseRequested, window, &QWidget::close);
    window->resize(800, 600);
    window->load(url);
    window->show();
}

void WebEnginePage::deletePages() {
    // A window closed just before the end waits for a deletion no loop will run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QPointer<QObject>> holders;
    for (QWebEnginePage* page : qAsConst(trackedPages())) {
        // The whole window: none of its views is left with its page taken away.
        QWidget* widget = page->view();
        if (!widget)
            widget = qobject_cast<QWidget*>(page->parent());
        holders << (widget ? static_cast<QObject*>(widget->window()) : page);
    }
    if (!holders.isEmpty())
        QLOG_INFO() << "browser pages left at the end:" << holders.size();
    for (const QPointer<QObject>& holder : qAsConst(holders))
        delete holder.data();
}

int WebEnginePage::livePages() {
    return trackedPages().size();
}

void WebEnginePage::onDownloadRequested(QWebEngineDownloadItem* download) {
    auto* page = dynamic_cast<Page*>(download->page());
    QCefView* view = page ? page->view() : nullptr;
    if (!view) {
        // Not a page of ours (developer tools, a popup window): the browser drops it.
        QLOG_INFO() << "download of a page without a view not started:" << download->url();
        return;
    }
    const QSharedPointer<QCefDownloadItem> item =
        QSharedPointer<WebEngineDownloadItem>::create(download, view->window());
    const QPointer<QCefView> guard(view);
    const auto update = [guard, item] {
        if (guard)
            guard->onUpdateDownloadItem(item);
    };
    connect(download, &QWebEngineDownloadItem::downloadProgress, view, update);
    connect(download, &QWebEngineDownloadItem::stateChanged, view, update);
    view->onNewDownloadItem(item, download->suggestedFileName());
}
