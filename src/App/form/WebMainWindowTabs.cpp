// The main window's page addresses and tab row, kept by its tab strip.
#include "form/WebMainWindow.h"

#include "RunEnv.h"
#include "form/TabStrip.h"
#include "form/dialog/WebWindow.h"
#include "form/dialog/WebviewWidget.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"

// Builds the tab strip with hooks back into the window. makePage creates each tab's view parented
// to this window, wirePage connects the view to the CEF proxy and to load end, and fitScreen
// refits the UI when the screen changes.
std::unique_ptr<TabStrip> WebMainWindow::makeTabStrip() {
    TabStrip::Hooks tabHooks;
    tabHooks.makePage = [this](const QString& address, const QCefSetting& setting,
                               const DeviceTab& tab) {
        return new WebviewWidget(address, &setting, tab, this);
    };
    tabHooks.wirePage = [this](WebviewWidget* view, DeviceContext* context) {
        CefProxy* proxy = CefProxy::instance();
        connect(view, &QCefView::invokeMethod, proxy, &CefProxy::onMethodProxy);
        connect(view, &QCefView::cefQueryRequest, proxy, &CefProxy::onQCefQueryProxy);
        // A null context passes the pin check, so pages without a device still get load-end
        // handling.
        connect(view, &QCefView::loadEnd, this, [this, view, context] {
            // A view on its way out, or a device gone meanwhile, gets no load-end handling.
            if (!view->m_active || (context && !RunEnv::pin(context)))
                return;
            onLoadEnd(view, context);
        });
    };
    tabHooks.fitScreen = [this](QScreen* screen) { changeSceen(screen); };
    return std::make_unique<TabStrip>(std::move(tabHooks), this, tabCount, multiCodeViews);
}

QString WebMainWindow::pageUrl(DeviceContext* context, const QString& path) {
    return TabStrip::pageUrl(context, path);
}

// Debug tabs come first, then the page shown when no device is connected.
void WebMainWindow::addStartTabs() {
    m_tabStrip->addDebugTabs();
    showNoDevicePage();
}

void WebMainWindow::showNoDevicePage() {
    m_tabStrip->showNoDevicePage();
}

// Every tab-bar access goes through the tab strip, so it must already exist.
ZTabBar* WebMainWindow::zTabBar() const {
    return m_tabStrip->tabBar();
}

WebviewWidget* WebMainWindow::tabViewAt(int index) const {
    return m_tabStrip->viewAt(index);
}

void WebMainWindow::addTabs(DeviceContext* context) {
    m_tabStrip->addTabs(context);
}

bool WebMainWindow::addWebTab(DeviceContext* context, int index, DeviceTab tab, int tabType) {
    return m_tabStrip->addWebTab(context, index, std::move(tab), tabType);
}

void WebMainWindow::addRecommendTabs(QJsonObject reply) {
    m_tabStrip->addRecommendTabs(reply);
}

QVector<DeviceTab> WebMainWindow::readTabSettings(DeviceContext* context) const {
    return m_tabStrip->readTabSettings(context);
}

void WebMainWindow::saveTabSettings(DeviceContext* context, const QVector<DeviceTab>& tabs) {
    m_tabStrip->saveTabSettings(context, tabs);
}

void WebMainWindow::removeAllTabs() {
    m_tabStrip->removeAllTabs();
}

void WebMainWindow::reloadWebTab() {
    // The settings window is handed to the tab strip's reload along with the tabs.
    m_tabStrip->reload(settingsWindow);
}

void WebMainWindow::tabCurrentChanged(int index) {
    m_tabStrip->showTab(index);
}

void WebMainWindow::tabClick(int index) {
    m_tabStrip->click(index);
}
