// Bringing the device's AI page to the front, and addressing a tab's page anew.
#include "form/WebMainWindow.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/DeviceServices.h"
#include "device/KeyAction.h"
#include "device/ProductInfo.h"
#include "form/dialog/WebWindow.h"
#include "form/dialog/WebviewWidget.h"
#include "qui/ZTabBar.h"

#include "ui_WebMainWindow.h"

#include <QUrl>

// Brings the window forward: a hidden window is shown, and one whose state is exactly minimized is
// restored to normal. In each case it is then activated.
void WebMainWindow::showForPage() {
    if (isHidden())
        show();
    else if (windowState() == Qt::WindowMinimized)
        setWindowState(Qt::WindowNoState);
    activateWindow();
}

// Keeps the form's tab widget and the zTabBar strip on the same index. Before the widgets are
// built it does nothing.
void WebMainWindow::selectTab(int index) {
    if (!ui)
        return;
    ui->webTabWidget->setCurrentIndex(index);
    zTabBar()->setCurrentIndex(index);
}

QVector<int> WebMainWindow::deviceTabIndexes(DeviceContext* context) const {
    // The device's own tabs by their views' records: the no-device, debug, hidden and saved
    // tabs make strip indexes differ from positions in the product's list.
    QVector<int> indexes;
    if (!context || !ui)
        return indexes;
    const QVector<DeviceContext*>& contexts = zTabBar()->tabContexts();
    for (int i = 0; i < ui->webTabWidget->count(); ++i) {
        // An index counts only when the bar has a context for it, that context is the device and
        // the tab holds a device-tab view. Callers may therefore use tabViewAt on every returned
        // index without a null check.
        if (i < contexts.size() && contexts.at(i) == context && tabViewAt(i))
            indexes << i;
    }
    return indexes;
}

// The view must not be null. After the page is focused, the current device's selected action, when
// both exist, takes the view's jsTypes as its mark.
void WebMainWindow::focusAiPage(WebviewWidget* view) {
    view->webjs_setFocus();
    DeviceContext* device = RunEnv::currentDevice;
    if (device && device->selectedAction)
        device->selectedAction->mark = view->jsTypes;
}

// The first product tab with action "1" wins: its url goes to the browser and the method returns,
// without showing the window, even when no browser opened. Otherwise the window comes forward,
// even with no current device or AI tab. Then the first device tab whose tabId is "ai", in any
// letter case, is selected and focused. A non-empty url is navigated to as given, not through
// pageUrl.
void WebMainWindow::changeToAiView(QString url) {
    DeviceContext* device = RunEnv::currentDevice;
    if (device && device->productInfo) {
        const std::vector<DeviceTab> tabs = device->productInfo->tabs;
        for (const DeviceTab& tab : tabs) {
            QLOG_DEBUG() << "action:" << tab.action;
            if (tab.action == QLatin1String("1")) {
                // Only a web address goes to the browser; the text comes from device.json.
                const DeviceServices& services = DeviceServices::instance();
                if (!services.openInBrowser || !services.openInBrowser(QUrl(tab.url)))
                    QLOG_WARN() << "changeToAiView: the browser was not opened for" << tab.url;
                return;
            }
        }
    }
    showForPage();
    for (int index : deviceTabIndexes(device)) {
        WebviewWidget* view = tabViewAt(index);
        if (view->tab().tabId.compare(QLatin1String("ai"), Qt::CaseInsensitive) != 0)
            continue;
        selectTab(index);
        focusAiPage(view);
        if (!url.isEmpty())
            view->navigateToUrl(url);
        return;
    }
}

void WebMainWindow::changeToAiView() {
    changeToAiView(QString());
}

// The index is not checked; out of range, webViewAt gives null and nothing is navigated. The url
// is used unchanged, not through pageUrl.
void WebMainWindow::changeToTheAiView(int index, QString url) {
    selectTab(index);
    if (CefViewWidget* view = webViewAt(index))
        view->navigateToUrl(url);
    QLOG_DEBUG() << "changeto: " << index << " url: " << url;
    showForPage();
}

// Every device tab whose stored url equals `url` exactly is selected and focused in turn, so with
// two matches the later one ends current. The window is not brought forward, and no action mark
// changes.
void WebMainWindow::switchAIPage(QString url) {
    QLOG_DEBUG() << "switchAIPage:" << url;
    DeviceContext* device = RunEnv::currentDevice;
    for (int index : deviceTabIndexes(device)) {
        WebviewWidget* view = tabViewAt(index);
        if (view->tab().url != url)
            continue;
        selectTab(index);
        view->webjs_setFocus();
    }
}

int WebMainWindow::changeViewUrl(int index, const QString& url, const QString& tabTitle) {
    if (!ui || index < 0 || index >= ui->webTabWidget->count())
        return -1;
    selectTab(index);
    if (WebviewWidget* view = tabViewAt(index))
        focusAiPage(view);
    if (url.isEmpty())
        return 1;
    // The bar keeps the page path, not the resolved address; refreshPage rebuilds an error page's
    // address from it.
    ZTabBar* bar = zTabBar();
    if (index < bar->count())
        bar->setTabData(index, url);
    if (!tabTitle.isEmpty()) {
        if (index < bar->count())
            bar->setTabText(index, tabTitle);
        ui->webTabWidget->setTabText(index, tabTitle);
    }
    const QString address = pageUrl(RunEnv::currentDevice, url);
    QLOG_DEBUG() << "changeViewUrl index " << index << " tabTitle " << tabTitle
                 << " , url: " << address;
    if (CefViewWidget* view = webViewAt(index))
        view->navigateToUrl(address);
    return 0;
}

// The current page reloads in place unless it is the error page on route "/error". For example, a
// fragment "/error?en" gives the route "/error", and the tab is then navigated afresh to the
// address of its stored page path.
void WebMainWindow::refreshPage() {
    if (!ui)
        return;
    const int index = ui->webTabWidget->currentIndex();
    CefViewWidget* view = webViewAt(index);
    if (!view)
        return;
    const QString address = view->url();
    QLOG_DEBUG() << "On Refesh Button : " << address;
    // The error page reports its address in the page folder's scheme once it has loaded, and
    // its route carries the UI language after a "?": reloading it would lose the error it shows.
    const QString route = QUrl(address).fragment().section(QLatin1Char('?'), 0, 0);
    if (!CefViewWidget::isErrorPage(address) ||
        route.compare(QLatin1String("/error"), Qt::CaseInsensitive) != 0) {
        view->browserReload();
        return;
    }
    ZTabBar* bar = zTabBar();
    // A tab past the bar's count has no stored path, and pageUrl makes an empty address of an
    // empty path.
    const QString path = index < bar->count() ? bar->tabData(index).toString() : QString();
    const QString url = pageUrl(RunEnv::currentDevice, path);
    QLOG_DEBUG() << "On Refresh Url : " << url;
    view->navigateToUrl(url);
}

// The first argument is not used; the window keeps the mark and context and takes the given size.
WebWindow* WebMainWindow::createPageWindow(const QString&, const QString& mark,
                                           DeviceContext* context, const QSize& size) {
    // Hidden and without a page: its owner navigates it when it shows it.
    auto* window = new WebWindow(QString(), mark, context);
    window->resize(size);
    return window;
}
