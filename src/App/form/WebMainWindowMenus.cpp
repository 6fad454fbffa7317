// The main window's menus, debug entries and page windows, carried out by its `MenuPages`. The
// slots stay here because the menus' actions, the panel buttons and other parts reach them by
// name; the menu's sender is read here, where it is the slot's own.
#include "form/WebMainWindow.h"

#include "form/MenuPages.h"
#include "qui/ExTabBar.h"

#include "ui_WebMainWindow.h"

#include <QAction>

QStringList WebMainWindow::debugMenuTexts() {
    return MenuPages::debugMenuTexts();
}

void WebMainWindow::initMenu() {
    m_menuPages->initMenu(ui->barWidget->addButton());
}

void WebMainWindow::initDebugMenu() {
    m_menuPages->initDebugMenu();
}

void WebMainWindow::enableDebugMode(int) {
    m_menuPages->enableDebugMode();
}

void WebMainWindow::onOpenDebugMenu() {
    m_menuPages->openDebugEntry(qobject_cast<QAction*>(sender()));
}

void WebMainWindow::startAudioFileTest() {
    m_menuPages->startAudioFileTest();
}

void WebMainWindow::pollAudioFileTest() {
    m_menuPages->pollAudioFileTest();
}

void WebMainWindow::restartAudioFileTest() {
    m_menuPages->restartAudioFileTest();
}

bool WebMainWindow::audioFileTestRunning() const {
    return m_menuPages->audioFileTestRunning();
}

QString WebMainWindow::proxyTestEngines() {
    return MenuPages::proxyTestEngines();
}

void WebMainWindow::startProxyTest(ProxyTestInterface* tester) {
    m_menuPages->startProxyTest(tester);
}

void WebMainWindow::onProxySwitched(QString url) {
    MenuPages::storeProxy(url);
}

void WebMainWindow::showPageWindow(WebWindow* window) {
    MenuPages::showPageWindow(window);
}

void WebMainWindow::releasePageWindows(DeviceContext* context) {
    m_menuPages->releasePageWindows(context);
}

void WebMainWindow::onOpenSetting() {
    m_menuPages->openSettings();
}

void WebMainWindow::onOpenNimbetSetting() {
    m_menuPages->openDeviceSettings();
}

void WebMainWindow::btnMenu_Add_clicked() {
    m_menuPages->openTabSettings();
}

void WebMainWindow::onOpenMenu() {
    m_menuPages->openMenuPage(qobject_cast<const QAction*>(sender()));
}

void WebMainWindow::onOpenEverything() {
    m_menuPages->openSearch();
}

void WebMainWindow::onOpenPrivacy() {
    m_menuPages->openPrivacy();
}

void WebMainWindow::showGptDialog(WebWindow* dialog, QString url) {
    MenuPages::showAiDialog(dialog, url);
}

void WebMainWindow::showGptDialog(WebWindow* dialog) {
    showGptDialog(dialog, QString());
}
