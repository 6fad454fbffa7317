// The device page lifecycle and cloud follow-up of the main window, done by its device pages.
#include "form/WebMainWindow.h"

#include "form/DevicePages.h"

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

void WebMainWindow::checkProductReleaseStatus(int vid, int pid, int model, QString uuid) {
    DevicePages::checkProductReleaseStatus(vid, pid, model, uuid);
}

void WebMainWindow::sendLoginStatistics() {
    DevicePages::sendLoginStatistics();
}

void WebMainWindow::onDeviceLogin(DeviceContext* context, QString, int) {
    m_devicePages->onDeviceLogin(context);
}
