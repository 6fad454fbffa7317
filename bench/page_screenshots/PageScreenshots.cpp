// The program's real start-up up to its windows, then screenshots of the main window with its
// no-device page, the settings page (after a proxy it refuses), the status and tab-settings
// pages of the settings window, the file search window after a file search, and the main
// window's error page after its page failed to load (and the tab's page after the error page's
// Reload and after a Refresh), in the UI
// language the locale chooses at a first start. The folder for the pictures is
// PELORIN_SCREENSHOT_DIR.
#include "LangHelper.h"
#include "config/Configurations.h"
#include "form/WebMainWindow.h"
#include "form/dialog/WebWindow.h"
#include "form/webview/CefViewWidget.h"
#include "startup/SharedPages.h"
#include "startup/StartupSequence.h"
#include "util/AppHelper.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QPixmap>
#include <QTabWidget>
#include <QTcpServer>
#include <QTimer>

#include <cstdio>

namespace {

void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool save(QWidget* window, const QString& path) {
    if (!window)
        return false;
    const bool ok = window->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

std::optional<int> takeScreenshots() {
    const QString folder = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QStringLiteral("."));
    QDir().mkpath(folder);
    const QString language = Configurations::get()->appConfig.language;
    auto* window = qobject_cast<WebMainWindow*>(AppHelper::instance()->mainWindow());
    if (!window)
        return 1;
    // Long enough for the engine's first start and the page's queries.
    wait(8000);
    bool ok = save(window, QStringLiteral("%1/main-%2.png").arg(folder, language));
    window->onOpenSetting();
    wait(5000);
    // A proxy the settings refuse, so the picture shows the refusal next to the field.
    window->settingsWindow->runJs(
        QStringLiteral("document.querySelector('#setting-proxy').value = 'http://127.0.0.1:8080';"
                       "document.querySelector('#setting-proxy-save').click();"));
    wait(2000);
    ok = save(window->settingsWindow, QStringLiteral("%1/settings-%2.png").arg(folder, language)) &&
         ok;
    QAction status;
    status.setData(QStringLiteral("ztxx"));
    QObject::connect(&status, &QAction::triggered, window, &WebMainWindow::onOpenMenu);
    status.trigger();
    wait(6000);
    ok = save(window->settingsWindow, QStringLiteral("%1/status-%2.png").arg(folder, language)) &&
         ok;
    window->settingsWindow->navigateToUrl(
        WebMainWindow::pageUrl(nullptr, QStringLiteral("./common/index.html#/navTab")));
    window->settingsWindow->setTitle(
        LangHelper::getUIString(QStringLiteral("i18n_addtab_setting"), QStringLiteral("标签设置")));
    wait(5000);
    ok = save(window->settingsWindow,
              QStringLiteral("%1/tab-settings-%2.png").arg(folder, language)) &&
         ok;
    window->onOpenEverything();
    wait(5000);
    // A file search, which this computer answers as not available.
    window->searchWindow->runJs(
        QStringLiteral("document.querySelector('#search-keyword').value = 'report';"
                       "document.querySelector('#search-type').value = '2';"
                       "document.querySelector('#search-run').click();"));
    wait(2000);
    ok = save(window->searchWindow, QStringLiteral("%1/search-%2.png").arg(folder, language)) && ok;

    // The no-device page sent to a port nobody listens on: three reloads, then the error page.
    auto* view = qobject_cast<CefViewWidget*>(window->webTabWidget()->currentWidget());
    if (!view)
        return 1;
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    view->navigateToUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    wait(10000);
    ok = save(window, QStringLiteral("%1/error-%2.png").arg(folder, language)) && ok;
    // The error page's own Reload, through the page bridge: the tab's page again.
    view->runJs(QStringLiteral("document.querySelector('#retry').click();"));
    wait(5000);
    ok = save(window, QStringLiteral("%1/error-reloaded-%2.png").arg(folder, language)) && ok;
    // Failed once more, then the title bar's Refresh on the error page: the tab's page again.
    view->navigateToUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    wait(10000);
    window->refreshPage();
    wait(5000);
    ok = save(window, QStringLiteral("%1/error-refreshed-%2.png").arg(folder, language)) && ok;
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    StartupSequence::prepareProcess();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    StartupSequence startup(argc, argv);
    // The pages come from the build's program folder; no device is looked for.
    startup.replaceStep(QStringLiteral("shared pages"), [] {
        SharedPages::place(QStringLiteral(PELORIN_SHIPPED_PAGES),
                           AppHelper::instance()->GetAppDataPath());
        return std::nullopt;
    });
    startup.replaceStep(QStringLiteral("device scan"), [] { return std::nullopt; });
    startup.replaceStep(QStringLiteral("device search retry"), [] { return std::nullopt; });
    startup.replaceStep(QStringLiteral("event loop"), [] { return takeScreenshots(); });
    return startup.run();
}
