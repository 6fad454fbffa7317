#include "form/webview/QCefView.h"

#include "form/webview/PageBridge.h"
#include "form/webview/QCefDownloadItem.h"
#include "form/webview/QCefSetting.h"

#include "QsLog.h"
#include "startup/BrowserConfig.h"

#include <QApplication>
#include <QChildEvent>
#include <QFile>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineDownloadItem>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QWindow>

#include <atomic>
#include <cmath>
#include <utility>

const char* const QCefView::LoadFailedText = "ERR_FAILED";

namespace {
std::atomic<int> nextBrowserId{1};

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

QRegion regionOf(const QVariantList& rects, double factor) {
    QRegion region;
    for (const QVariant& entry : rects) {
        const QVariantList r = entry.toList();
        if (r.size() != 4)
            continue;
        const QRect rect(qRound(r[0].toDouble() * factor), qRound(r[1].toDouble() * factor),
                         qRound(r[2].toDouble() * factor), qRound(r[3].toDouble() * factor));
        if (rect.isValid())
            region += rect;
    }
    return region;
}
} // namespace

/// The page of one view: counts main-frame navigations and logs the page's console.
class QCefView::Page : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, QCefView* view)
        : QWebEnginePage(profile, view), m_view(view) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        // A redirect continues the same load.
        if (isMainFrame && type != NavigationTypeRedirect)
            ++m_view->m_navigations;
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

public:
    QCefView* view() const { return m_view; }

private:
    QCefView* m_view;
};

/// What a page's new window is made with: never shown, it learns the address from its first
/// navigation, hands it to the view and goes (Qt WebEngine tells the address no other way).
class QCefView::CapturePage : public QWebEnginePage {
public:
    CapturePage(QWebEngineProfile* profile, QCefView* view, WebWindowType type)
        : QWebEnginePage(profile, view), m_view(view), m_type(type) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (!isMainFrame || m_done)
            return false;
        m_done = true;
        // Out of the browser's call: the view may open a dialog.
        QPointer<QCefView> view(m_view);
        const int type = m_type;
        QMetaObject::invokeMethod(
            m_view,
            [view, url, type] {
                if (view)
                    view->onNewWindowRequested(url, type);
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

QWebEnginePage* QCefView::Page::createWindow(WebWindowType type) {
    return new CapturePage(profile(), m_view, type);
}

QCefView::QCefView(const QString& url, const QCefSetting* setting, QWidget* parent,
                   Qt::WindowFlags flags)
    : QWidget(parent, flags), m_browserId(nextBrowserId++) {
    QCefQuery::registerMetaTypes();
    if (setting)
        m_setting = *setting;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pendingUrl = url;
    if (!m_setting.loadWhenShown())
        createPage();
}

void QCefView::createPage() {
    if (m_page)
        return;
    QWebEngineProfile* profile = BrowserConfig::profile();
    static QSet<QWebEngineProfile*> routed;
    if (!routed.contains(profile)) {
        routed.insert(profile);
        connect(profile, &QWebEngineProfile::downloadRequested, profile,
                &QCefView::onDownloadRequested);
    }
    if (!m_setting.acceptLanguageList().isEmpty())
        profile->setHttpAcceptLanguage(m_setting.acceptLanguageList());

    m_view = new QWebEngineView(this);
    m_page = new Page(profile, this);
    if (m_setting.backgroundColor().isValid())
        m_page->setBackgroundColor(m_setting.backgroundColor());
    m_view->setPage(m_page);
    m_view->setZoomFactor(m_zoomFactor);
    m_view->setAcceptDrops(acceptDrops());

    m_bridge = new PageBridge(m_page, m_page);
    auto* channel = new QWebChannel(m_page);
    channel->registerObject(QStringLiteral("CallBridge"), m_bridge);
    m_page->setWebChannel(channel);
    QWebEngineScript script;
    script.setName(QStringLiteral("callbridge"));
    script.setSourceCode(bridgeScript());
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    m_page->scripts().insert(script);

    connect(m_bridge, &PageBridge::queryRequested, this, [this](const QString& request, qint64 id) {
        m_pendingQueries.insert(id);
        emit cefQueryRequest(m_browserId, 0, QCefQuery(request, id));
    });
    connect(m_bridge, &PageBridge::queryCancelled, this,
            [this](qint64 id) { m_pendingQueries.remove(id); });
    connect(m_bridge, &PageBridge::methodInvoked, this,
            [this](const QString& method, const QVariantList& arguments) {
                emit invokeMethod(m_browserId, 0, method, arguments);
            });
    connect(m_bridge, &PageBridge::regionsReported, this, &QCefView::onRegionsReported);
    connect(m_page, &QWebEnginePage::loadStarted, this,
            [this] { m_loadStartedAt = m_navigations; });
    connect(m_page, &QWebEnginePage::loadFinished, this, &QCefView::onLoadFinished);

    layout()->addWidget(m_view);
    setFocusProxy(m_view);
    m_view->installEventFilter(this);
    trackRenderWidget();

    if (!m_pendingUrl.isEmpty())
        navigateToUrl(std::exchange(m_pendingUrl, QString()));
}

QCefView::~QCefView() {
    if (m_devTools)
        delete m_devTools.data();
}

void QCefView::navigateToUrl(const QString& url) {
    if (!m_page) {
        m_pendingUrl = url;
        return;
    }
    m_page->load(QUrl::fromUserInput(url));
}

QString QCefView::url() const {
    if (!m_page)
        return m_pendingUrl.isEmpty() ? QString() : QUrl::fromUserInput(m_pendingUrl).toString();
    return m_page->url().toString();
}

void QCefView::browserReload() {
    // A page not made yet loads its address when it is.
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Reload);
}

QWebEngineView* QCefView::webView() {
    createPage();
    return m_view;
}

void QCefView::showEvent(QShowEvent* event) {
    createPage();
    QWidget::showEvent(event);
}

bool QCefView::executeJavascriptWithResult(int64_t frameId, const QString& code, const QString&,
                                           int) {
    if (frameId != 0) {
        QLOG_WARN() << "scripts run in the main frame only; frame" << qint64(frameId);
        return false;
    }
    createPage();
    m_page->runJavaScript(code, QWebEngineScript::MainWorld);
    return true;
}

void QCefView::setZoomLevel(double level) {
    m_zoomFactor = std::pow(1.2, level);
    if (m_view)
        m_view->setZoomFactor(m_zoomFactor);
}

double QCefView::zoomLevel() const {
    return std::log(m_view ? m_view->zoomFactor() : m_zoomFactor) / std::log(1.2);
}

void QCefView::showDevTools() {
    createPage();
    if (!m_devTools) {
        m_devTools = new QWebEngineView();
        m_devTools->setAttribute(Qt::WA_DeleteOnClose);
        m_devTools->resize(1000, 700);
        m_page->setDevToolsPage(m_devTools->page());
    }
    m_devTools->show();
    m_devTools->raise();
}

void QCefView::setEnableDragAndDrop(bool enable) {
    if (m_view)
        m_view->setAcceptDrops(enable);
    setAcceptDrops(enable);
}

void QCefView::addInputFilter(QObject* filter) {
    m_inputFilters.append(filter);
    if (m_renderWidget)
        m_renderWidget->installEventFilter(filter);
}

void QCefView::responseQCefQuery(const QCefQuery& query) {
    // A cancelled query's late answer goes nowhere.
    if (!m_bridge || !m_pendingQueries.remove(query.id()))
        return;
    m_bridge->answer(query.id(), query.result(), query.response(), query.error());
}

QCefView* QCefView::onNewBrowser(int64_t, const QString&, const QString&, CefWindowOpenDisposition,
                                 QRect&, QCefSetting&) {
    return nullptr;
}

bool QCefView::onNewPopup(int64_t, const QString&, QString&, CefWindowOpenDisposition, QRect&,
                          QCefSetting&, bool&) {
    return false;
}

void QCefView::onNewWindowRequested(const QUrl& url, int windowType) {
    QCefSetting settings = m_setting;
    QRect rect;
    const QString address = url.toString();
    switch (windowType) {
    case QWebEnginePage::WebDialog: {
        QString frameName;
        bool disableJavascriptAccess = false;
        if (!onNewPopup(0, address, frameName, CefWindowOpenDisposition::NewPopup, rect, settings,
                        disableJavascriptAccess))
            openPopupWindow(url, settings);
        return;
    }
    case QWebEnginePage::WebBrowserTab:
    case QWebEnginePage::WebBrowserBackgroundTab:
    case QWebEnginePage::WebBrowserWindow: {
        const CefWindowOpenDisposition disposition =
            windowType == QWebEnginePage::WebBrowserTab ? CefWindowOpenDisposition::NewForegroundTab
            : windowType == QWebEnginePage::WebBrowserBackgroundTab
                ? CefWindowOpenDisposition::NewBackgroundTab
                : CefWindowOpenDisposition::NewWindow;
        if (QCefView* view = onNewBrowser(0, address, QString(), disposition, rect, settings))
            view->navigateToUrl(address);
        return;
    }
    default:
        QLOG_WARN() << "new window of an unknown type not opened:" << windowType;
    }
}

void QCefView::openPopupWindow(const QUrl& url, const QCefSetting& settings) {
    auto* window = new QWebEngineView();
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* page = new QWebEnginePage(BrowserConfig::profile(), window);
    if (settings.backgroundColor().isValid())
        page->setBackgroundColor(settings.backgroundColor());
    window->setPage(page);
    connect(page, &QWebEnginePage::windowCloseRequested, window, &QWidget::close);
    window->resize(800, 600);
    window->load(url);
    window->show();
}

void QCefView::onDownloadRequested(QWebEngineDownloadItem* download) {
    auto* page = dynamic_cast<Page*>(download->page());
    QCefView* view = page ? page->view() : nullptr;
    if (!view) {
        // Not a page of ours (developer tools, a popup window): the browser drops it.
        QLOG_INFO() << "download of a page without a view not started:" << download->url();
        return;
    }
    const auto item = QSharedPointer<QCefDownloadItem>::create(download, view->window());
    const QPointer<QCefView> guard(view);
    const auto update = [guard, item] {
        if (guard)
            guard->onUpdateDownloadItem(item);
    };
    connect(download, &QWebEngineDownloadItem::downloadProgress, view, update);
    connect(download, &QWebEngineDownloadItem::stateChanged, view, update);
    view->onNewDownloadItem(item, download->suggestedFileName());
}

void QCefView::onNewDownloadItem(const QSharedPointer<QCefDownloadItem>&, const QString&) {}

void QCefView::onUpdateDownloadItem(const QSharedPointer<QCefDownloadItem>&) {}

void QCefView::mousePressEvent(QMouseEvent* event) {
    event->ignore();
}

void QCefView::onLoadFinished(bool ok) {
    if (ok) {
        emit loadEnd(m_browserId, 0, true, 0);
        return;
    }
    if (m_navigations != m_loadStartedAt) {
        QLOG_DEBUG() << "load cut short by a newer navigation:" << m_page->requestedUrl();
        return;
    }
    emit loadError(m_browserId, 0, true, LoadFailedCode, QString::fromLatin1(LoadFailedText),
                   m_page->requestedUrl().toString());
}

void QCefView::onRegionsReported(const QVariantList& draggable, const QVariantList& nonDraggable) {
    // CSS pixels of the viewport; the view fills this widget.
    const double factor = m_view->zoomFactor();
    const QPoint offset = m_view->pos();
    emit draggableRegionChanged(regionOf(draggable, factor).translated(offset),
                                regionOf(nonDraggable, factor).translated(offset));
}

void QCefView::trackRenderWidget() {
    QWidget* current = m_view ? m_view->focusProxy() : nullptr;
    if (!current || current == m_renderWidget)
        return;
    m_renderWidget = current;
    for (const QPointer<QObject>& filter : m_inputFilters) {
        if (filter)
            current->installEventFilter(filter);
    }
    // Ours only watches presses and lets every event through.
    current->installEventFilter(this);
    if (!m_nativeReported) {
        m_nativeReported = true;
        emit nativeBrowserCreated(window()->windowHandle());
    }
}

bool QCefView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view) {
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)
            trackRenderWidget();
        return false;
    }
    if (watched == m_renderWidget && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        QMouseEvent mapped(QEvent::MouseButtonPress, QPointF(mapFromGlobal(press->globalPos())),
                           press->windowPos(), press->screenPos(), press->button(),
                           press->buttons(), press->modifiers(), press->source());
        mousePressEvent(&mapped);
        // The browser still receives the press.
        return false;
    }
    return QWidget::eventFilter(watched, event);
}
