// The device page lifecycle and cloud follow-up of the main window, done by its device pages.
#include "form/WebMainWindow.h"

#include "device/DeviceContext.h"
#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"
#include "form/DevicePages.h"
#include "form/panel/WebWinTopLeftPanel.h"
#include "qui/ExTabBar.h"

#include "ui_WebMainWindow.h"

#include <QTimer>

/// The window's side of its device pages: each operation is the window's own.
class WebMainWindow::DevicePagesHost : public DevicePageHost {
public:
    // Holds the window by reference, so the host is valid only as long as the window is.
    explicit DevicePagesHost(WebMainWindow& window) : w(window) {}

    QObject* windowObject() override { return &w; }
    void ensureWidgets() override { w.ensureWidgets(); }
    bool widgetsBuilt() const override { return w.widgetsBuilt(); }
    QTabWidget* webTabWidget() const override { return w.webTabWidget(); }
    ZTabBar* tabBar() const override { return w.zTabBar(); }
    CefViewWidget* webViewAt(int index) const override { return w.webViewAt(index); }
    void addTabs(DeviceContext* context) override { w.addTabs(context); }
    void removeAllTabs() override { w.removeAllTabs(); }
    void addRecommendTabs(const QJsonObject& reply) override { w.addRecommendTabs(reply); }
    int changeViewUrl(int index, const QString& url, const QString& tabTitle) override {
        return w.changeViewUrl(index, url, tabTitle);
    }
    void showNoDevicePage() override { w.showNoDevicePage(); }
    // Reaches the form's bar widget directly, as showBrand reaches the left panel, so both hold
    // only once the widgets are built.
    void setAddButtonVisible(bool visible) override {
        w.ui->barWidget->setAddButtonVisible(visible);
    }
    void showBrand(const QString& image, const QString& text, const QString& colour,
                   const QString& textColour) override {
        w.topLeftPanel->setBrand(image, text, colour, textColour);
    }
    // The window keeps ownership of the timer; only a pointer is lent.
    QTimer* areaTimer() const override { return w.m_areaTimer.get(); }
    void updateAreaLanguage() override { w.updateAreaLanguage(); }
    // The privacy context is the window's own field, the same one pendingPrivacyContext returns,
    // so the device pages and the window share it.
    DeviceContext* privacyContext() const override { return w.privacyContext; }
    void setPrivacyContext(DeviceContext* context) override { w.privacyContext = context; }
    void openPrivacy() override { w.onOpenPrivacy(); }
    void releasePageWindows(DeviceContext* context) override { w.releasePageWindows(context); }
    void activateMouseEvent(FunctionImpl* dispatcher) override { w.activateMouseEvent(dispatcher); }
    // A unique connection, so connecting the same logic again does not deliver each status change
    // twice.
    void connectDeviceStatus(IDeviceLogic* logic) override {
        QObject::connect(logic, &IDeviceLogic::notifyChange, &w, &WebMainWindow::deviceStatusChange,
                         Qt::UniqueConnection);
    }
    // With `listener` false, only the logic's notifyChange is cut; the listener's newDevice,
    // deleteDevice and statusCodeChanged still reach the window. The string-based disconnects must
    // match the connected signatures exactly, or Qt cuts nothing.
    void disconnectDevice(DeviceContext* context, bool listener) override {
        if (context->logic)
            QObject::disconnect(context->logic, &IDeviceLogic::notifyChange, &w,
                                &WebMainWindow::deviceStatusChange);
        if (listener && context->listener) {
            IDeviceListener* source = context->listener;
            QObject::disconnect(source, SIGNAL(newDevice(DeviceContext*)), &w,
                                SLOT(addDevice(DeviceContext*)));
            QObject::disconnect(source, SIGNAL(deleteDevice(DeviceContext*)), &w,
                                SLOT(removeDevice(DeviceContext*)));
            QObject::disconnect(source, SIGNAL(statusCodeChanged(DeviceContext*, StatusCodeType)),
                                &w, SLOT(onStatusCodeChanged(DeviceContext*, StatusCodeType)));
        }
    }
    // A scan as if the scan button were clicked with checked true.
    void scanDevices() override { w.btnMenu_Scan_clicked(true); }

private:
    WebMainWindow& w;
};

// The host forwards to this window, so whoever keeps it must not keep it past the window's life.
std::unique_ptr<DevicePageHost> WebMainWindow::makeDevicePageHost() {
    return std::make_unique<DevicePagesHost>(*this);
}

// The device slots hand over to m_devicePages, which calls back into the window through the host.
// It must exist before any device signal arrives.
void WebMainWindow::addDevice(DeviceContext* context) {
    m_devicePages->addDevice(context);
}

void WebMainWindow::checkPrivacyStatus(DeviceContext* context) {
    m_devicePages->checkPrivacyStatus(context);
}

void WebMainWindow::onPrivacyStatus(const QString& key, int model, const QString& body) {
    m_devicePages->onPrivacyStatus(key, model, body);
}

void WebMainWindow::deviceAuthorized(DeviceContext* context) {
    m_devicePages->deviceAuthorized(context);
}

void WebMainWindow::initDevicePage(DeviceContext* context) {
    m_devicePages->initDevicePage(context);
}

void WebMainWindow::detachDevice(DeviceContext* context) {
    m_devicePages->detachDevice(context);
}

void WebMainWindow::removeDevice(DeviceContext* context) {
    m_devicePages->removeDevice(context);
}

void WebMainWindow::removePlaceholderTabs() {
    m_devicePages->removePlaceholderTabs();
}

void WebMainWindow::onReloadDeviceConfig() {
    m_devicePages->onReloadDeviceConfig();
}

void WebMainWindow::checkNewModelRelease(DeviceContext* context) {
    m_devicePages->checkNewModelRelease(context);
}

void WebMainWindow::refreshCloudData(DeviceContext* context, int vid, int pid, int model,
                                     QString uuid) {
    m_devicePages->refreshCloudData(context, vid, pid, model, uuid);
}

// Static in DevicePages, so this and sendLoginStatistics need no device pages.
void WebMainWindow::checkProductReleaseStatus(int vid, int pid, int model, QString uuid) {
    DevicePages::checkProductReleaseStatus(vid, pid, model, uuid);
}

void WebMainWindow::sendLoginStatistics() {
    DevicePages::sendLoginStatistics();
}

// The login message and code are dropped; only the context goes on.
void WebMainWindow::onDeviceLogin(DeviceContext* context, QString, int) {
    m_devicePages->onDeviceLogin(context);
}
