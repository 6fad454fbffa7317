// A change of the interface language: the texts, the language catalogue and bindings, the
// pages, the tab titles, tool tips and menu texts, the tray and the Qt translator.
#include "form/WebMainWindow.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "TUI.h"
#include "config/Configurations.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "form/MenuPages.h"
#include "form/dialog/WebWindow.h"
#include "form/dialog/WebviewWidget.h"
#include "form/panel/WebWinTopRightPanel.h"
#include "qui/ExTabBar.h"
#include "qui/QUIHelper.h"
#include "qui/ZTabBar.h"
#include "util/AppHelper.h"

#include "ui_WebMainWindow.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QReadLocker>
#include <QRegularExpression>
#include <QToolButton>

namespace {

/// Letters, digits, "-" and "_": a code that names a file of the language folder and no other.
bool isLanguageCode(const QString& code) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return plain.match(code).hasMatch();
}

/// The shown title of a tab name: a page-package name "<key>_H5" is looked up by its key.
QString tabTitle(QString name) {
    if (name.size() > 3 && name.endsWith(QLatin1String("_H5")))
        name.chop(3);
    return LangHelper::getUIString(name, name);
}

} // namespace

void WebMainWindow::onLangChanged() {
    const AppConfig& config = Configurations::get()->appConfig;
    const QString code = config.language;
    if (!isLanguageCode(code)) {
        QLOG_WARN() << "WebMainWindow::onLangChanged: refused the language code" << code
                    << "; the texts stay";
        return;
    }
    LangHelper::loadLangJson(
        AppHelper::instance()->GetAppDataPath() + QStringLiteral("/config/language/"), code);
    QLOG_DEBUG() << "WebMainWindow::onLangChanged." << code;

    Languages* languages = RunEnv::languages();
    languages->rebuildCatalogue();
    DeviceContext* device = RunEnv::currentDevice;
    QString edition = config.edition;
    QString displayName;
    if (device && device->productInfo) {
        QReadLocker lock(&ProductInfo::dataLock());
        if (!device->productInfo->edition.isEmpty())
            edition = device->productInfo->edition;
        displayName = device->productInfo->displayName;
    }
    languages->selectDeviceEdition(edition, true);

    const int deviceTab = zTabBar()->indexOfTabType(ui->webTabWidget->currentIndex(), 1);
    for (int index = 0; index < ui->webTabWidget->count(); ++index) {
        WebviewWidget* view = tabViewAt(index);
        if (!view)
            continue;
        // A page that failed or is still loading has no setLang to call; a loading one is
        // handed the language at its load end. Any other page, the backend's too, switches.
        if (view->holdsLoadedPage())
            view->setLang(code);
        QString title;
        const QString name = view->tab().tabName;
        if (!name.isEmpty()) {
            title = tabTitle(name);
            QLOG_DEBUG() << "tabName:" << title;
        }
        if (index == deviceTab && device)
            title = LangHelper::getUIString(displayName, displayName);
        if (name.isEmpty() && !(index == deviceTab && device))
            continue;
        zTabBar()->setTabText(index, title);
        ui->webTabWidget->setTabText(index, title);
    }

    // The settings window shows one of several menu pages; it is titled as the settings.
    if (settingsWindow) {
        settingsWindow->setTitle(
            LangHelper::getUIString(QStringLiteral("rjsz"), QStringLiteral("软件设置")));
        CefViewWidget* page = settingsWindow->webView();
        if (page && page->holdsLoadedPage())
            page->setLang(code);
    }
    ui->barWidget->addButton()->setToolTip(LangHelper::getUIString(
        QStringLiteral("i18n_add_your_ai_model"), QStringLiteral("添加您的AI大模型")));
    topRightPanel->updateToolTips();
    if (QMenu* menu = topRightPanel->tbnMenu()->menu()) {
        for (QAction* action : menu->actions())
            action->setText(MenuPages::entryText(action->data().toString()));
    }

    if (CefViewWidget* view = webViewAt(deviceTab))
        view->browserReload();
    IMainWindow::onLangChanged();
    QUIHelper::setTranslator(code);
    // The product-type and manual texts.
    TUI::initTranslations();
}
