/*
 * Puts one browser page inside a widget and speaks the callers' browser interface for it.
 * createPage makes the page either in the constructor or on the first show, webView, script or
 * dev-tools call. Until then the address and zoom wait in m_pendingUrl and m_zoomFactor and are
 * handed over once the page exists. The page reports back through the private handlers: loads set
 * m_pageLoaded and emit loadEnd or loadError, and queries wait in m_pendingQueries until answered
 * or cancelled.
 */
#include "form/webview/QCefView.h"

#include "form/webview/BrowserEngine.h"
#include "form/webview/QCefDownloadItem.h"
#include "form/webview/QCefSetting.h"

#include "QsLog.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <atomic>
#include <cmath>
#include <utility>

// Sent with LoadFailedCode in every loadError this view emits.
const char* const QCefView::LoadFailedText = "ERR_FAILED";

namespace {
// Shared by all views, so ids count up from 1 in construction order; the atomic keeps two
// increments from giving the same id.
std::atomic<int> nextBrowserId{1};

// Scales [x, y, width, height] lists by the zoom factor and rounds them, so [10, 20, 100, 30] at
// 1.5 gives (15, 30, 150, 45). Entries without four items are skipped, as are rectangles with a
// width or height of zero or less.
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

QCefView::QCefView(const QString& url, const QCefSetting* setting, QWidget* parent,
                   Qt::WindowFlags flags)
    : QWidget(parent, flags), m_browserId(nextBrowserId++) {
    QCefQuery::registerMetaTypes();
    // Without settings the defaults apply, and they do not wait to be shown, so the page is made
    // here.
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
    // The flag is set before the engine check, so the page is asked for only once: without an
    // engine, this call and every later one leave the view with no page.
    if (m_pageAsked)
        return;
    m_pageAsked = true;
    BrowserEngine* engine = BrowserEngine::instance();
    if (!engine)
        return;
    m_engine = engine->createPage(this, m_setting);
    m_view = m_engine->widget();
    // Zoom and drop acceptance chosen before the page existed are applied before anything loads.
    m_engine->setZoomFactor(m_zoomFactor);
    m_engine->setAcceptDrops(acceptDrops());

    layout()->addWidget(m_view);
    setFocusProxy(m_view);
    m_view->installEventFilter(this);
    trackRenderWidget();

    // m_engine is set by now, so navigateToUrl loads the address instead of storing it again.
    // std::exchange empties the kept address.
    if (!m_pendingUrl.isEmpty())
        navigateToUrl(std::exchange(m_pendingUrl, QString()));
}

QCefView::~QCefView() = default;

void QCefView::navigateToUrl(const QString& url) {
    if (!m_engine) {
        // Before the page exists only the latest address is kept.
        m_pendingUrl = url;
        return;
    }
    m_engine->load(url);
}

QString QCefView::url() const {
    if (!m_engine)
        return m_pendingUrl.isEmpty() ? QString() : QUrl::fromUserInput(m_pendingUrl).toString();
    return m_engine->url();
}

void QCefView::browserReload() {
    // A page not made yet loads its address when it is.
    if (m_engine)
        m_engine->reload();
}

QWebEngineView* QCefView::webView() {
    createPage();
    return m_engine ? m_engine->webView() : nullptr;
}

void QCefView::showEvent(QShowEvent* event) {
    createPage();
    QWidget::showEvent(event);
}

bool QCefView::executeJavascriptWithResult(int64_t frameId, const QString& code, const QString&,
                                           int) {
    // The url and context arguments are ignored; frame 0 makes the page if it is missing.
    if (frameId != 0) {
        QLOG_WARN() << "scripts run in the main frame only; frame" << qint64(frameId);
        return false;
    }
    createPage();
    if (!m_engine)
        return false;
    m_engine->runJavaScript(code);
    return true;
}

void QCefView::setZoomLevel(double level) {
    // Level 0 is factor 1, level 1 is 1.2 and level -1 about 0.833.
    m_zoomFactor = std::pow(1.2, level);
    if (m_engine)
        m_engine->setZoomFactor(m_zoomFactor);
}

double QCefView::zoomLevel() const {
    // Inverse of setZoomLevel: factor 1.44 gives log 1.44 / log 1.2 = 2.
    return std::log(m_engine ? m_engine->zoomFactor() : m_zoomFactor) / std::log(1.2);
}

void QCefView::showDevTools() {
    createPage();
    if (m_engine)
        m_engine->showDevTools();
}

void QCefView::setEnableDragAndDrop(bool enable) {
    if (m_engine)
        m_engine->setAcceptDrops(enable);
    // Also set on the widget, because createPage passes acceptDrops() to a page made later.
    setAcceptDrops(enable);
}

void QCefView::addInputFilter(QObject* filter) {
    // Held as a QPointer, so a filter deleted meanwhile is skipped when the render widget changes.
    m_inputFilters.append(filter);
    if (m_renderWidget)
        m_renderWidget->installEventFilter(filter);
}

void QCefView::onQueryRequested(const QString& request, qint64 id) {
    // Remembered so that responseQCefQuery answers the id at most once.
    m_pendingQueries.insert(id);
    emit cefQueryRequest(m_browserId, 0, QCefQuery(request, id));
}

void QCefView::responseQCefQuery(const QCefQuery& query) {
    // A cancelled query's late answer goes nowhere.
    if (!m_engine || !m_pendingQueries.remove(query.id()))
        return;
    m_engine->answer(query.id(), query.result(), query.response(), query.error());
}

QCefView* QCefView::onNewBrowser(int64_t, const QString&, const QString&, CefWindowOpenDisposition,
                                 QRect&, QCefSetting&) {
    return nullptr;
}

bool QCefView::onNewPopup(int64_t, const QString&, QString&, CefWindowOpenDisposition, QRect&,
                          QCefSetting&, bool&) {
    return false;
}

void QCefView::onNewWindowRequested(const QUrl& url, CefWindowOpenDisposition disposition) {
    // The hooks get a copy of this view's settings, so a subclass may change them for the new
    // window only.
    QCefSetting settings = m_setting;
    QRect rect;
    const QString address = url.toString();
    switch (disposition) {
    case CefWindowOpenDisposition::NewPopup: {
        QString frameName;
        bool disableJavascriptAccess = false;
        // The default onNewPopup returns false, so popups open through the engine unless a
        // subclass cancels them.
        if (!onNewPopup(0, address, frameName, disposition, rect, settings,
                        disableJavascriptAccess)) {
            if (BrowserEngine* engine = BrowserEngine::instance())
                engine->openPopupWindow(url, settings);
        }
        return;
    }
    case CefWindowOpenDisposition::NewForegroundTab:
    case CefWindowOpenDisposition::NewBackgroundTab:
    case CefWindowOpenDisposition::NewWindow:
        // The default returns null, so a tab or window opens only where a subclass makes a view.
        if (QCefView* view = onNewBrowser(0, address, QString(), disposition, rect, settings))
            view->navigateToUrl(address);
        return;
    default:
        QLOG_WARN() << "new window of an unknown type not opened:" << int(disposition);
    }
}

void QCefView::onNewDownloadItem(const QSharedPointer<QCefDownloadItem>&, const QString&) {}

void QCefView::onUpdateDownloadItem(const QSharedPointer<QCefDownloadItem>&) {}

void QCefView::mousePressEvent(QMouseEvent* event) {
    event->ignore();
}

void QCefView::onLoadFinished(bool ok) {
    m_pageLoaded = ok;
    if (ok) {
        emit loadEnd(m_browserId, 0, true, 0);
        return;
    }
    // Example: the load started at count 3 and a fourth navigation came before it failed, so 4
    // differs from 3 and only a log line follows.
    if (m_navigations != m_loadStartedAt) {
        QLOG_DEBUG() << "load cut short by a newer navigation:" << m_engine->requestedUrl();
        return;
    }
    emit loadError(m_browserId, 0, true, LoadFailedCode, QString::fromLatin1(LoadFailedText),
                   m_engine->requestedUrl());
}

void QCefView::onRegionsReported(const QVariantList& draggable, const QVariantList& nonDraggable) {
    // CSS pixels of the viewport; the view fills this widget.
    const double factor = m_engine->zoomFactor();
    // Shifts the regions by the page view's position to put them in this widget's coordinates.
    const QPoint offset = m_view ? m_view->pos() : QPoint();
    emit draggableRegionChanged(regionOf(draggable, factor).translated(offset),
                                regionOf(nonDraggable, factor).translated(offset));
}

void QCefView::trackRenderWidget() {
    // The view's focus proxy is taken as the render widget; the same widget seen again installs
    // nothing twice.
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
    if (m_view && watched == m_view.data()) {
        // A child added or polished may be a new render widget.
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)
            trackRenderWidget();
        return false;
    }
    if (watched == m_renderWidget && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        // The copy has the press position mapped from global to this widget's coordinates, and it
        // goes to the virtual mousePressEvent.
        QMouseEvent mapped(QEvent::MouseButtonPress, QPointF(mapFromGlobal(press->globalPos())),
                           press->windowPos(), press->screenPos(), press->button(),
                           press->buttons(), press->modifiers(), press->source());
        mousePressEvent(&mapped);
        // The browser still receives the press.
        return false;
    }
    return QWidget::eventFilter(watched, event);
}
