// The window's members for its device-tab pages: device state, load end, zoom and the AI
// views, each carried out by its tab pages.
#include "form/WebMainWindow.h"

#include "form/TabPages.h"

// --- device state in pages ---

WebviewWidget* WebMainWindow::meetingPageView() const {
    // Each member here forwards to the tab pages object, which must exist before any of them is
    // called.
    return m_pages->meetingPageView();
}

void WebMainWindow::updateSoundRecording() {
    m_pages->updateSoundRecording();
}

void WebMainWindow::setSerialNum(QString serial) {
    m_pages->setSerialNum(serial);
}

void WebMainWindow::updateCursor(int value) {
    m_pages->updateCursor(value);
}

void WebMainWindow::hideDeviceMenus() {
    m_pages->hideDeviceMenus();
}

void WebMainWindow::updateMeetingSoundRecording() {
    m_pages->updateMeetingSoundRecording();
}

void WebMainWindow::sendDeviceEvent(QString event) {
    m_pages->sendDeviceEvent(event);
}

void WebMainWindow::showFirmwareUpgrade(int flag) {
    m_pages->showFirmwareUpgrade(flag);
}

void WebMainWindow::onMeetingVoice(int type, QString text) {
    m_pages->onMeetingVoice(type, text);
}

void WebMainWindow::goHome() {
    m_pages->goHome();
}

// The old status argument is dropped; only the notification type and the new status are passed on.
void WebMainWindow::deviceStatusChange(NotifyType type, QVariant, QVariant newStatus) {
    m_pages->deviceStatusChange(type, newStatus);
}

void WebMainWindow::updateBatteryToWebDev() {
    m_pages->updateBatteryToWebDev();
}

// The refresh timer's slot becomes a battery refresh of every device.
void WebMainWindow::onTimeout() {
    m_pages->refreshBatteryLevels();
}

void WebMainWindow::setCurrentDpi(int dpiIx, int dpiVal) {
    m_pages->setCurrentDpi(dpiIx, dpiVal);
}

void WebMainWindow::setRptRate(int rptRateIx, int rptRateVal) {
    m_pages->setRptRate(rptRateIx, rptRateVal);
}

void WebMainWindow::setBattery(int battery) {
    m_pages->setBattery(battery);
}

void WebMainWindow::setLightingEffect(int status, int effectIx) {
    m_pages->setLightingEffect(status, effectIx);
}

// --- load end and zoom ---

void WebMainWindow::removeXfLogo(CefViewWidget* view) {
    m_pages->removeXfLogo(view);
}

void WebMainWindow::restoreZoom(int index) {
    m_pages->restoreZoom(index);
}

void WebMainWindow::zoom(double pixelRatio) {
    m_pages->zoom(pixelRatio);
}

void WebMainWindow::saveZoomLevel() {
    m_pages->saveZoomLevel();
}

// Load-end handling lives in the tab pages; the tab strip's load-end hook calls this only for
// active views whose device is still present.
void WebMainWindow::onLoadEnd(WebviewWidget* webView, DeviceContext* context) {
    m_pages->onLoadEnd(webView, context);
}

// --- AI views ---

int WebMainWindow::changeViewUrl(int index, const QString& url, const QString& tabTitle) {
    // Returns the index the tab pages report for the changed view.
    return m_pages->changeViewUrl(index, url, tabTitle);
}

void WebMainWindow::switchAIPage(QString url) {
    m_pages->switchAIPage(url);
}

void WebMainWindow::changeToAiView(QString url) {
    m_pages->changeToAiView(url);
}

// The overload without a URL passes an empty one.
void WebMainWindow::changeToAiView() {
    m_pages->changeToAiView(QString());
}

void WebMainWindow::changeToTheAiView(int index, QString url) {
    m_pages->changeToTheAiView(index, url);
}

void WebMainWindow::refreshPage() {
    m_pages->refreshPage();
}
