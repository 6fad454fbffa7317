// The page windows of the main window: the menu pages in the one settings window, the file
// search and privacy windows, and the AI page windows that device logic hands in.
#include "form/WebMainWindow.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "form/CurrentScreen.h"
#include "form/dialog/WebWindow.h"

#include <QAction>

namespace {

/// A page of the program's own page folder: "./common/index.html#/<route>".
QString commonPage(const QString& route) {
    return QStringLiteral("./%1/index.html#/%2").arg(QStringLiteral("common"), route);
}

// Looks up the UI string for key and falls back to the given Chinese text when none is found.
QString title(const char* key, const char* chineseDefault) {
    return LangHelper::getUIString(QString::fromLatin1(key), QString::fromUtf8(chineseDefault));
}

/// The kept window, made on first use with the first address and no script types. Every
/// opening hands it the device shown now: pages go to that device's addresses, and a device
/// that left since the window was made must not stay behind in it.
WebWindow* keptWindow(WebWindow*& window, const QString& address) {
    if (!window)
        window = new WebWindow(address, QString(), RunEnv::currentDevice, nullptr);
    else
        window->setContext(RunEnv::currentDevice);
    return window;
}

} // namespace

// The entries onOpenMenu can open: an action's data is matched against key, route becomes the part
// after the hash, and defaultTitle is the fallback title. The list is built once, on the first
// call.
const QVector<WebMainWindow::MenuPage>& WebMainWindow::menuPages() {
    static const QVector<MenuPage> pages = {
        {"rjsz", "settings", "软件设置"},
        {"jszc", "service", "技术支持"},
        {"yjfk", "feedback", "意见反馈"},
        {"ztxx", "checkStatusList", "状态信息"},
    };
    return pages;
}

// A null window is ignored, so callers need not check.
void WebMainWindow::showPageWindow(WebWindow* window) {
    if (window)
        presentPageWindow(window);
}

// Loads path for the current device into the one shared settings window, retitles it and shows it;
// every settings page reuses that window.
void WebMainWindow::openSettingsPage(const QString& path, const QString& pageTitle) {
    const QString address = pageUrl(RunEnv::currentDevice, path);
    WebWindow* window = keptWindow(settingsWindow, address);
    window->navigateToUrl(address);
    window->setTitle(pageTitle);
    showPageWindow(window);
}

// Detaches the leaving device only from windows that were showing it; windows bound to other
// devices keep their context.
void WebMainWindow::releasePageWindows(DeviceContext* context) {
    for (WebWindow* window : {settingsWindow, searchWindow, privacyWindow}) {
        if (window && window->context() == context)
            window->setContext(nullptr);
    }
}

void WebMainWindow::onOpenSetting() {
    openSettingsPage(commonPage(QStringLiteral("settings")), title("rjsz", "软件设置"));
}

void WebMainWindow::onOpenNimbetSetting() {
    openSettingsPage(commonPage(QStringLiteral("deviceSettings")),
                     title("i18n_menuBtn_tips", "设置"));
}

void WebMainWindow::btnMenu_Add_clicked() {
    DeviceContext* device = RunEnv::currentDevice;
    // The tab settings route comes from the product info, so nothing opens without a device or its
    // product info.
    if (!device || !device->productInfo) {
        QLOG_DEBUG() << "btnMenu_Add_clicked: no device, no tab settings";
        return;
    }
    openSettingsPage(commonPage(device->productInfo->aiCollection),
                     title("i18n_addtab_setting", "标签设置"));
}

void WebMainWindow::onOpenMenu() {
    // A sender that is not a QAction gives an empty key, which matches no page and is only logged;
    // the settings window is still made or given the current device.
    const auto* action = qobject_cast<const QAction*>(sender());
    const QString key = action ? action->data().toString() : QString();
    WebWindow* window = keptWindow(
        settingsWindow, pageUrl(RunEnv::currentDevice, commonPage(QStringLiteral("settings"))));
    window->resetMaxButtonIcon();
    for (const MenuPage& page : menuPages()) {
        // An action whose data is jszc opens ./common/index.html#/service, passed through pageUrl
        // for the current device.
        if (key != QLatin1String(page.key))
            continue;
        window->navigateToUrl(
            pageUrl(RunEnv::currentDevice, commonPage(QString::fromLatin1(page.route))));
        window->setTitle(title(page.key, page.defaultTitle));
        showPageWindow(window);
        return;
    }
    QLOG_DEBUG() << "onOpenMenu: no page for" << key;
}

// window refers to the caller's member, so a first call stores the new window there for later
// openings.
void WebMainWindow::openFramelessPage(WebWindow*& window, const QString& address,
                                      const QString& pageTitle, bool modal) {
    keptWindow(window, address);
    window->resetMaxButtonIcon();
    window->navigateToUrl(address);
    window->setTitle(pageTitle);
    // Setting window flags hides a widget in Qt, which is why the window is shown again at the
    // end.
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window->setTitleBarVisible(false);
    // Only the privacy window asks for application modality.
    if (modal)
        window->setWindowModality(Qt::ApplicationModal);
    showPageWindow(window);
}

void WebMainWindow::onOpenEverything() {
    openFramelessPage(searchWindow,
                      pageUrl(RunEnv::currentDevice, commonPage(QStringLiteral("superSearch"))),
                      title("i18n_everything", "超级搜索"), false);
}

void WebMainWindow::onOpenPrivacy() {
    const QString address = pageUrl(RunEnv::currentDevice, commonPage(QStringLiteral("privacy")));
    QLOG_DEBUG() << "onOpenPrivacy " << address;
    openFramelessPage(privacyWindow, address, title("i18n_privacy", "隐私协议"), true);
}

void WebMainWindow::showGptDialog(WebWindow* dialog, QString url) {
    // The cursor's screen area is taken first. A hidden dialog is centred on it; a visible one
    // stays where it is and is only brought back from minimised and activated.
    const QPoint centre = cursorScreenArea().center();
    if (!dialog)
        return;
    dialog->navigateToUrl(url);
    if (dialog->isVisible()) {
        if (dialog->windowState() == Qt::WindowMinimized)
            dialog->setWindowState(Qt::WindowNoState);
        dialog->activateWindow();
    } else {
        QRect frame = dialog->geometry();
        frame.moveCenter(centre);
        dialog->move(frame.topLeft());
        dialog->show();
    }
    // Focus is handed to the page on both paths.
    dialog->webjs_setFocus();
}

void WebMainWindow::showGptDialog(WebWindow* dialog) {
    showGptDialog(dialog, QString());
}
