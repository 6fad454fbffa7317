// The slots whose behaviour other changes fill in; until then each logs that it is not built.
#include "form/WebMainWindow.h"

#include "QsLog.h"
#include "util/UpgradeHelper.h"

#include <QWidget>
#include <QWindow>

void WebMainWindow::addDevice(DeviceContext*) {
    notBuilt("addDevice");
}

void WebMainWindow::removeDevice(DeviceContext*) {
    notBuilt("removeDevice");
}

void WebMainWindow::onStatusCodeChanged(DeviceContext*, StatusCodeType) {}

void WebMainWindow::deviceStatusChange(NotifyType, QVariant, QVariant) {
    notBuilt("deviceStatusChange");
}

void WebMainWindow::zoom(double) {
    notBuilt("zoom");
}

double WebMainWindow::findZoomValue() {
    notBuilt("findZoomValue");
    return 1.0;
}

void WebMainWindow::showGptDialog(WebWindow*, QString) {
    notBuilt("showGptDialog");
}

void WebMainWindow::showGptDialog(WebWindow* dialog) {
    showGptDialog(dialog, QString());
}

void WebMainWindow::onOpenMenu() {
    notBuilt("onOpenMenu");
}

void WebMainWindow::onOpenDebugMenu() {
    notBuilt("onOpenDebugMenu");
}

void WebMainWindow::btnMenu_Add_clicked() {
    notBuilt("btnMenu_Add_clicked");
}

void WebMainWindow::onOpenSetting() {
    notBuilt("onOpenSetting");
}

void WebMainWindow::onOpenEverything() {
    notBuilt("onOpenEverything");
}

void WebMainWindow::onOpenPrivacy() {
    notBuilt("onOpenPrivacy");
}

void WebMainWindow::updateBatteryToWebDev() {
    notBuilt("updateBatteryToWebDev");
}

void WebMainWindow::onTimeout() {
    notBuilt("onTimeout");
}

void WebMainWindow::onOpenNimbetSetting() {
    notBuilt("onOpenNimbetSetting");
}

void WebMainWindow::saveZoomLevel() {
    notBuilt("saveZoomLevel");
}

void WebMainWindow::onLangChanged() {
    IMainWindow::onLangChanged();
    notBuilt("onLangChanged");
}

void WebMainWindow::setCurrentDpi(int, int) {
    notBuilt("setCurrentDpi");
}

void WebMainWindow::setRptRate(int, int) {
    notBuilt("setRptRate");
}

void WebMainWindow::setBattery(int) {
    notBuilt("setBattery");
}

void WebMainWindow::setLightingEffect(int, int) {
    notBuilt("setLightingEffect");
}

void WebMainWindow::checkUserArea() {
    notBuilt("checkUserArea");
}

void WebMainWindow::updateAreaLanguage() {
    notBuilt("updateAreaLanguage");
}

void WebMainWindow::checkCustomVersion(QString) {
    notBuilt("checkCustomVersion");
}

void WebMainWindow::closeCheckCustomVersionDlg(bool) {
    notBuilt("closeCheckCustomVersionDlg");
}

void WebMainWindow::onLoadEnd(WebviewWidget*, DeviceContext*) {
    notBuilt("onLoadEnd");
}

void WebMainWindow::upgradeClicked() {
    UpgradeHelper::instance()->startLocalUpdate();
}

void WebMainWindow::adToggled(bool checked) {
    if (adWidget)
        adWidget->setVisible(checked);
}

void WebMainWindow::removePlaceholderTabs() {
    notBuilt("removePlaceholderTabs");
}
