// The main window's tab strip: page addresses, the tab rows and the strip's events.
#include "form/TabStrip.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceIdentification.h"
#include "device/DeviceServices.h"
#include "device/IDeviceLogic.h"
#include "device/ProductInfo.h"
#include "device/mouse/common/MouseDevice.h"
#include "device/mouse/common/MouseSetting.h"
#include "form/dialog/WebviewWidget.h"
#include "form/webview/QCefSetting.h"
#include "logic/client/ServiceSettings.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "qui/ZTabBar.h"
#include "qui/ZTabWidget.h"
#include "util/AppHelper.h"
#include "util/RecommendTab.h"
#include "util/UpgradeHelper.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace {

// The test page of the test servers and the port it is served on.
constexpr int TestServerPort = 8088;
const char* const TestServerPage = "/web-index/#/test";

// An empty tab id counts as the device tab too, and the comparison ignores case, so "Device"
// matches as well as "device".
bool isDeviceTabId(const QString& tabId) {
    return tabId.isEmpty() || tabId.compare(QLatin1String("device"), Qt::CaseInsensitive) == 0;
}

// The model the tab settings are kept for; 0 without a device.
int deviceModel(DeviceContext* context) {
    // Both the context and its device are checked before asking for the model code.
    return context && context->device ? context->device->modelCode() : 0;
}

// The code is set to the title as well, so the tab code is never empty; the tab id stays at its
// default.
DeviceTab namedTab(const QString& title, const QString& url) {
    DeviceTab tab;
    tab.tabName = title;
    tab.tabCode = title;
    tab.url = url;
    return tab;
}

// The clean path of the page under its root; false when that path leaves the root.
bool insideRoot(const QString& root, const QString& relative, QString* clean) {
    // cleanPath folds "." and "..": with root "/d/html" and relative "../x", clean becomes "/d/x",
    // which matches neither test below and is refused.
    const QString cleanRoot = QDir::cleanPath(root);
    *clean = QDir::cleanPath(cleanRoot + QLatin1Char('/') + relative);
    // The "/" after the root keeps a sibling such as "/d/html2/a" from passing as inside
    // "/d/html".
    return *clean == cleanRoot || clean->startsWith(cleanRoot + QLatin1Char('/'));
}

} // namespace

// Only the file part of the chosen alternative is checked against the root; the route after "#" is
// kept unchanged in both the server and the file address.
QString TabStrip::pageUrl(DeviceContext* context, const QString& path) {
    if (path.isEmpty())
        return QString();
    const QStringList alternatives = path.split(QLatin1Char(','));
    QString element = alternatives.first();
    // RunEnv::area is used as a 1-based pick among the comma alternatives: "a.html,b.html" with
    // area 2 gives "b.html". An area of 0, or one past the list, keeps the first. A single path
    // ignores the area.
    if (alternatives.size() > 1 && RunEnv::area - 1 >= 0 && RunEnv::area - 1 < alternatives.size())
        element = alternatives.at(RunEnv::area - 1);
    // Web addresses skip the root check and come back as they are; the scheme test ignores case.
    if (element.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        element.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return element;

    const AppConfig& config = Configurations::get()->appConfig;
    const QString dataRoot = AppHelper::instance()->GetAppDataPath();
    const QString root = dataRoot + (config.useWebServer ? QStringLiteral("/InnerWebServer/html")
                                                         : QStringLiteral("/assets/html"));
    const QString product =
        context && context->productInfo ? context->productInfo->name : QString();
    // A "./" path is relative to the root itself and is never moved into the product or common
    // folder.
    const bool own = element.startsWith(QLatin1String("./"));
    // The product folder counts only when a folder of that exact name exists on disk under the
    // chosen root.
    const bool productFolder =
        !own && !product.isEmpty() && QFileInfo(root + QLatin1Char('/') + product).isDir();

    // The page file part is checked; the route after "#" is the page's own business.
    const int hash = element.indexOf(QLatin1Char('#'));
    // For "index.html#/test", filePart is "index.html" and the fragment "/test" is added back
    // later.
    const QString filePart = hash < 0 ? element : element.left(hash);
    QString relative = filePart;
    // The product folder wins over "common/". Without the web server and without a product folder,
    // the path stays directly under the root.
    if (productFolder)
        relative = product + QLatin1Char('/') + filePart;
    else if (!own && config.useWebServer)
        relative = QStringLiteral("common/") + filePart;
    QString clean;
    if (!insideRoot(root, relative, &clean)) {
        QLOG_WARN() << "page path refused, it leaves the page folder:" << element;
        return QString();
    }

    if (config.useWebServer) {
        const QString server = QStringLiteral("http://localhost:%1/").arg(config.webServerPort);
        if (own)
            return server + element;
        if (productFolder)
            return server + product + QLatin1Char('/') + element;
        return server + QStringLiteral("common/") + element;
    }
    // The empty page part names the root folder itself.
    QUrl url = QUrl::fromLocalFile(clean + (filePart.isEmpty() ? QStringLiteral("/") : QString()));
    if (hash >= 0)
        url.setFragment(element.mid(hash + 1));
    // An element of "#/noDevice" has an empty file part, so it resolves to the root folder with a
    // trailing slash plus that fragment.
    const QString address = url.toString();
    if (own)
        QLOG_TRACE() << "读取 - urlPath  -  " << address;
    return address;
}

QVector<DeviceTab> TabStrip::debugTabs(const QString& enableDebugUI, const QString& appServer) {
    QVector<DeviceTab> tabs;
    // Each word is a case-insensitive substring test, so one setting text can turn on both modes.
    const bool debugMode =
        enableDebugUI.contains(QLatin1String(DebugModeWord), Qt::CaseInsensitive);
    const bool development =
        enableDebugUI.contains(QLatin1String(DevelopmentWord), Qt::CaseInsensitive);
    QStringList missing;
    if (debugMode) {
        tabs << namedTab(QStringLiteral("C++接口测试"), QStringLiteral("./demo.html"))
             << namedTab(QStringLiteral("云端信息测试"),
                         QStringLiteral("./common/index.html#/test"));
        const QString developmentHost = ServiceSettings::developmentApiHost();
        // The development test server is chosen only when a development API host is configured and
        // the app server address contains it.
        const bool onDevelopment =
            !developmentHost.isEmpty() && appServer.contains(developmentHost, Qt::CaseInsensitive);
        const QString server = onDevelopment ? ServiceSettings::developmentTestServerUrl()
                                             : ServiceSettings::testServerUrl();
        if (server.isEmpty())
            missing << QLatin1String(onDevelopment ? ServiceSettings::DevelopmentTestServerUrlKey
                                                   : ServiceSettings::TestServerUrlKey);
        // With server S, the address becomes "S:8088/web-index/#/test". With no server, the url is
        // empty, and addWebTab later returns false without making that tab.
        tabs << namedTab(onDevelopment ? QStringLiteral("测试验证(开发)")
                                       : QStringLiteral("测试验证(生产)"),
                         server.isEmpty() ? QString()
                                          : QStringLiteral("%1:%2%3")
                                                .arg(server)
                                                .arg(TestServerPort)
                                                .arg(QLatin1String(TestServerPage)));
    }
    if (development) {
        const QString site = ServiceSettings::developmentAiSiteUrl();
        if (site.isEmpty())
            missing << QLatin1String(ServiceSettings::DevelopmentAiSiteUrlKey);
        tabs << namedTab(QStringLiteral("开发环境Ai"), site);
    }
    // All unconfigured keys are reported together in one info line.
    if (!missing.isEmpty())
        QLOG_INFO() << "debug tabs: not configured:" << missing.join(QStringLiteral(", "));
    return tabs;
}

void TabStrip::applyTabName(DeviceTab& tab, bool savedTab) {
    // The size test excludes the bare code "_H5", which would leave an empty key. For "record_H5",
    // the key is "record".
    if (tab.tabCode.size() > 3 && tab.tabCode.endsWith(QLatin1String("_H5"))) {
        const QString key = tab.tabCode.left(tab.tabCode.size() - 3);
        if (LangHelper::containCode(key))
            tab.tabName = LangHelper::getUIString(key, key);
        // An "_H5" code returns here whether or not its key is known, so it never falls back to a
        // lookup of the full code.
        return;
    }
    // Recommended tabs (savedTab false) keep the name the cloud sent unless their code ends in
    // "_H5".
    if (savedTab && LangHelper::containCode(tab.tabCode))
        tab.tabName = LangHelper::getUIString(tab.tabCode, tab.tabCode);
}

// The count and view list are references to the window's members, so those must outlive the strip.
TabStrip::TabStrip(Hooks hooks, QObject* owner, int& tabCount,
                   QVector<WebviewWidget*>& multiCodeViews)
    : m_hooks(std::move(hooks)), m_owner(owner), m_tabCount(tabCount),
      m_multiCodeViews(multiCodeViews) {}

void TabStrip::setPages(ZTabWidget* pages) {
    // m_pages is a QPointer, so it becomes null if the pages widget is destroyed, and addWebTab
    // then makes nothing.
    m_pages = pages;
}

void TabStrip::addDebugTabs() {
    const AppConfig& config = Configurations::get()->appConfig;
    // Each debug tab is added at index 0 with no device and type 0, so each new one goes in front
    // of those added before it.
    for (const DeviceTab& tab : debugTabs(config.enableDebugUI, config.appServer))
        addWebTab(nullptr, 0, tab, 0);
}

void TabStrip::showNoDevicePage() {
    DeviceTab tab;
    tab.tabCode = QStringLiteral("wsb");
    // The tab keeps the key, which a language change looks up again; it shows the text.
    tab.tabName = tab.tabCode;
    tab.url = QStringLiteral("./common/index.html#/noDevice");
    // This returns false when the pages widget is not set yet; the title and current index are
    // touched only after a tab exists at index 0.
    if (!addWebTab(nullptr, 0, tab, 1))
        return;
    // The key's text falls back to the built-in Chinese string when the language has no entry.
    const QString title = LangHelper::getUIString(tab.tabCode, QStringLiteral("无设备"));
    tabBar()->setTabText(0, title);
    m_pages->setTabText(0, title);
    // The window shows this page, with or without debug tabs: a tab inserted before the current
    // one leaves the current one as it was, so the first debug tab would be shown instead, and
    // as pages of no device load when first shown, this one would never load.
    m_pages->setCurrentIndex(0);
    tabBar()->setCurrentIndex(0);
}

ZTabBar* TabStrip::tabBar() const {
    return m_pages ? m_pages->zTabBar() : nullptr;
}

WebviewWidget* TabStrip::viewAt(int index) const {
    if (!m_pages || index < 0 || index >= m_pages->count())
        return nullptr;
    // qobject_cast gives null for a page that is not a WebviewWidget, so callers get null rather
    // than a wrong type.
    return qobject_cast<WebviewWidget*>(m_pages->widget(index));
}

void TabStrip::addTabs(DeviceContext* context) {
    // Without a device or a tab list the row stays as it is.
    if (!context || !context->productInfo || context->productInfo->tabs.empty()) {
        QLOG_DEBUG() << "addTabs: no device tabs to add";
        return;
    }
    // The device's tabs are shown already (its page built again): they are replaced, not
    // added a second time.
    if (tabBar()->tabContexts().contains(context)) {
        QLOG_DEBUG() << "addTabs: the device's tabs are replaced";
        removeAllTabs();
    }
    ProductInfo* product = context->productInfo;
    const std::vector<DeviceTab> tabs = product->tabs;
    const int vid = context->deviceIdent ? context->deviceIdent->vid : -1;
    const int pid = context->deviceIdent ? context->deviceIdent->pid : -1;
    const int model = deviceModel(context);
    QLOG_DEBUG() << "addTabs tabs.count = " << int(tabs.size());

    // The device tab is found only for the H5 update check; tabs is non-empty here, so falling
    // back to the first entry is always valid.
    auto deviceTab = std::find_if(tabs.begin(), tabs.end(),
                                  [](const DeviceTab& tab) { return isDeviceTabId(tab.tabId); });
    if (deviceTab == tabs.end())
        deviceTab = tabs.begin();
    // The update check runs only when both appid and version are given.
    if (!deviceTab->appid.isEmpty() && !deviceTab->version.isEmpty())
        UpgradeHelper::instance()->checkH5Update(vid, pid, model, deviceTab->appid,
                                                 deviceTab->version);

    QVector<DeviceTab> saved;
    // The search engine, the output-mode filter and the saved tabs apply only to devices whose
    // setting is a MouseSetting.
    if (auto* setting = dynamic_cast<MouseSetting*>(context->setting)) {
        setting->mKey_searchEngine = product->mKeyGoogleEngine ? QStringLiteral("www.google.com")
                                                               : QStringLiteral("www.baidu.com");
        const QString filter = product->outModeFilter;
        // For filter "1,2" and mode 0, "0" is absent, so the mode becomes the first entry, 1. For
        // filter "0,2" and mode 1, the filter contains '0', so the mode becomes 0.
        if (!filter.isEmpty() && !filter.contains(QString::number(setting->asr_typingOutputMode))) {
            setting->asr_typingOutputMode = filter.contains(QLatin1Char('0'))
                                                ? 0
                                                : filter.section(QLatin1Char(','), 0, 0).toInt();
        }
        saved = readTabSettings(context);
        for (DeviceTab& tab : saved)
            applyTabName(tab, true);
    }

    int position = 0;
    for (const DeviceTab& tab : tabs) {
        QLOG_DEBUG() << "[页面加载] tab页名称Name - " << tab.tabName;
        // A product tab whose url also appears among the saved tabs is skipped here, so it shows
        // once, in its saved place after the product tabs.
        const bool savedToo = std::any_of(saved.begin(), saved.end(),
                                          [&](const DeviceTab& s) { return s.url == tab.url; });
        if (tab.hidden || savedToo)
            continue;
        // The position moves only for tabs made, so the per-tab lists stay with the bar.
        if (addWebTab(context, position, tab, isDeviceTabId(tab.tabId) ? 1 : 0))
            ++position;
    }
    for (const DeviceTab& tab : saved) {
        if (tab.hidden)
            continue;
        if (addWebTab(context, position, tab, 0))
            ++position;
    }
    // The count is the number of tabs this call made, which is also the index just past the
    // device's row; recommended tabs are inserted there.
    m_tabCount = position;

    if (QScreen* screen = AppHelper::getCurrentScreen()) {
        QPointer<QScreen> target(screen);
        // The QPointer drops the call if the screen goes away within the 500 ms. Using m_owner as
        // context cancels it if the owner is destroyed first.
        QTimer::singleShot(500, m_owner, [fit = m_hooks.fitScreen, target] {
            if (target)
                fit(target);
        });
    }
}

bool TabStrip::addWebTab(DeviceContext* context, int index, DeviceTab tab, int tabType) {
    if (tab.url.isEmpty() || !m_pages)
        return false;
    QCefSetting setting;
    setting.setAcceptLanguageList(QStringLiteral("zh-CN"));
    // A tab of no device (the no-device page, the debug tabs) makes its page when first shown
    // or used: a hidden start without a device starts no browser. A device's pages load at once.
    setting.setLoadWhenShown(context == nullptr);
    QString address = pageUrl(context, tab.url);

    ZTabBar* bar = tabBar();
    // The index is clamped to the bar: index 7 with 3 tabs becomes 3, which appends.
    index = qBound(0, index, bar->count());
    // The context and type go in at the same index as the tab, keeping the bar's per-tab lists
    // aligned with tab indexes for later lookups and removeTabInfo.
    bar->insertTabContext(index, context);
    bar->insertTabType(index, tabType);

    const bool aiTab = tab.tabId.compare(QLatin1String("ai"), Qt::CaseInsensitive) == 0;
    // Only an "ai" tab with an encrypt parameter, on a device whose logic is a MouseDevice, has
    // its address replaced by the partner page address.
    if (aiTab && !tab.encryptParam.isEmpty() && context) {
        if (auto* mouse = dynamic_cast<MouseDevice*>(context->logic))
            address = mouse->openPartnerPage(address, tab.encryptParam);
    }

    WebviewWidget* view = m_hooks.makePage(address, setting, tab);
    if (tab.tabId == QLatin1String("conferenceAssistant"))
        QLOG_DEBUG() << address << tab.url << "will be loaded .";
    else if (!aiTab && context)
        QLOG_DEBUG() << address << tab.url << "will be loaded ."
                     << "ix: " << index;
    QLOG_INFO() << "[页面加载] 添加WebTab: " << tab.tabName << " TabBarType :" << tabType
                << " URL: " << tab.url << ", urlPath:" << address << ", index: " << index;

    view->setEnableDragAndDrop(true);
    // The page is wired before it is inserted, so its bridge and load end are connected before the
    // tab widget shows it.
    m_hooks.wirePage(view, context);

    bar->insertTab(index, tab.tabName);
    // The tab data keeps the raw page path, not the resolved address.
    bar->setTabData(index, tab.url);
    m_pages->insertTab(index, view, tab.tabName);

    // A device tab with a context shows the product name, which is empty without logic, and
    // becomes RunEnv::deviceView.
    if (context && tabType == 1) {
        const QString name = context->logic ? context->logic->productName() : QString();
        bar->setTabText(index, name);
        m_pages->setTabText(index, name);
        RunEnv::deviceView = view;
    }
    // Both tests ignore case: a mark containing "MultiCode" or an encrypt parameter containing
    // "stennar" adds the view to the window's multi-code list.
    if (tab.mark.contains(QLatin1String("MultiCode"), Qt::CaseInsensitive))
        m_multiCodeViews.append(view);
    if (tab.encryptParam.contains(QLatin1String("stennar"), Qt::CaseInsensitive))
        m_multiCodeViews.append(view);
    return true;
}

void TabStrip::addRecommendTabs(const QJsonObject& reply) {
    // Recommendations go to the current device, whatever device the reply concerned.
    DeviceContext* context = RunEnv::currentDevice;
    if (!context)
        return;
    QVector<DeviceTab> recommended;
    for (const RecommendTab& entry : recommendTabsOf(reply)) {
        DeviceTab tab;
        tab.tabCode = entry.tabCode;
        tab.tabName = entry.tabName;
        tab.url = entry.tabUrl;
        tab.tabId = QStringLiteral("ai");
        recommended << tab;
    }
    if (recommended.isEmpty())
        return;
    QVector<DeviceTab> saved = readTabSettings(context);
    const std::vector<DeviceTab> productTabs =
        context->productInfo ? context->productInfo->tabs : std::vector<DeviceTab>();
    // A url is known when it is already saved or already one of the product's own tabs, so
    // repeated replies add nothing twice.
    const auto known = [&](const QString& url) {
        return std::any_of(saved.begin(), saved.end(),
                           [&](const DeviceTab& tab) { return tab.url == url; }) ||
               std::any_of(productTabs.begin(), productTabs.end(),
                           [&](const DeviceTab& tab) { return tab.url == url; });
    };
    bool changed = false;
    for (DeviceTab tab : recommended) {
        if (known(tab.url))
            continue;
        // The record is saved before applyTabName, so the stored name stays the cloud's; the name
        // is looked up again when read with savedTab true.
        saved << tab;
        changed = true;
        applyTabName(tab, false);
        // New tabs go at m_tabCount, just after the device's row.
        addWebTab(context, m_tabCount, tab, 0);
    }
    if (changed) {
        QLOG_DEBUG() << "Need Save RecommendTabs";
        // Settings are written only when at least one new tab was added.
        saveTabSettings(context, saved);
    }
}

QVector<DeviceTab> TabStrip::readTabSettings(DeviceContext* context) const {
    QVector<DeviceTab> tabs;
    auto* setting = context ? dynamic_cast<MouseSetting*>(context->setting) : nullptr;
    if (!setting || setting->mTab_info.isEmpty())
        return tabs;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(setting->mTab_info.toUtf8(), &error);
    const QJsonObject object = document.object();
    const QJsonArray array = object.value(QStringLiteral("tabArr")).toArray();
    // A parse error, a missing or empty "tabArr", or a "tabModel" other than the current model
    // gives an empty list. Settings saved for model 3 and read on model 5 yield no tabs.
    if (error.error != QJsonParseError::NoError || object.isEmpty() || array.isEmpty() ||
        object.value(QStringLiteral("tabModel")).toVariant().toInt() != deviceModel(context))
        return tabs;
    for (const QJsonValue& value : array)
        tabs << DeviceTab::fromJson(value.toObject());
    return tabs;
}

void TabStrip::saveTabSettings(DeviceContext* context, const QVector<DeviceTab>& tabs) {
    auto* setting = context ? dynamic_cast<MouseSetting*>(context->setting) : nullptr;
    if (!setting)
        return;
    QJsonArray array;
    for (const DeviceTab& tab : tabs)
        array.append(tab.toStoredJson());
    // The whole list replaces the stored one and is tagged with the model that readTabSettings
    // checks.
    const QJsonObject stored{{QStringLiteral("tabModel"), deviceModel(context)},
                             {QStringLiteral("tabArr"), array}};
    setting->setValue(QStringLiteral("mTab_info"),
                      QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
}

void TabStrip::removeAllTabs() {
    ZTabBar* bar = tabBar();
    // Removing from the back keeps the lower indexes valid while the loop runs.
    for (int index = m_pages->count() - 1; index >= 0; --index) {
        QWidget* page = m_pages->widget(index);
        if (auto* view = qobject_cast<CefViewWidget*>(page))
            view->m_active = false;
        // The global device view is cleared, so it does not point at a page that is about to be
        // deleted.
        if (page && RunEnv::deviceView == page)
            RunEnv::deviceView = nullptr;
        m_pages->removeTab(index);
        // The bar may hold fewer tabs than the pages, so it is checked before removal; its per-tab
        // entries are removed at the same index.
        if (index < bar->count())
            bar->removeTab(index);
        bar->removeTabInfo(index);
        m_multiCodeViews.removeAll(qobject_cast<WebviewWidget*>(page));
        // deleteLater defers destruction to the event loop instead of deleting the page at once.
        if (page)
            page->deleteLater();
    }
}

void TabStrip::reload(QWidget* overlay) {
    DeviceContext* context = RunEnv::currentDevice;
    if (!context || !context->productInfo || context->productInfo->tabs.empty()) {
        QLOG_DEBUG() << "reloadWebTab: no device tabs, the row stays";
        return;
    }
    // The overlay is hidden only once there is a row to rebuild; without device tabs, nothing
    // changes.
    if (overlay)
        overlay->hide();
    removeAllTabs();
    addTabs(context);
}

bool TabFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress || !watched->inherits("QTabBar"))
        return QObject::eventFilter(watched, event);
    auto* bar = static_cast<QTabBar*>(watched);
    // tabAt gives -1 for a press outside any tab, and such a press passes through.
    const int index = bar->tabAt(static_cast<QMouseEvent*>(event)->pos());
    if (index < 0 || !RunEnv::currentDevice)
        return QObject::eventFilter(watched, event);
    // The view's own record: hidden, saved and debug tabs shift the strip against the list.
    WebviewWidget* view = m_strip.viewAt(index);
    if (!view)
        return QObject::eventFilter(watched, event);
    const DeviceTab tab = view->tab();
    QLOG_DEBUG() << "action:" << tab.action;
    if (tab.action != QLatin1String("1"))
        return QObject::eventFilter(watched, event);
    QLOG_DEBUG() << "Not switching tab";
    const DeviceServices& services = DeviceServices::instance();
    // openInBrowser is called only when it is set; TolerantMode accepts a url that is not strictly
    // encoded.
    const bool ok =
        services.openInBrowser && services.openInBrowser(QUrl(tab.url, QUrl::TolerantMode));
    QLOG_DEBUG() << tab.url << " isOk: " << ok;
    // Returning true consumes the press, so the bar does not switch to this tab.
    return true;
}

void TabStrip::showTab(int index) {
    if (m_pages)
        m_pages->setCurrentIndex(index);
}

void TabStrip::click(int index) {
    // Only a click on the tab that is already current, with a device present, acts.
    if (!m_pages || index < 0 || index != m_pages->currentIndex() || !RunEnv::currentDevice)
        return;
    WebviewWidget* view = viewAt(index);
    if (!view)
        return;
    const DeviceTab tab = view->tab();
    // The start address is resolved again from the tab's page path, so any partner address
    // replacement made in addWebTab is not applied.
    if (tab.clickBackToHome)
        view->navigateToUrl(pageUrl(RunEnv::currentDevice, tab.url));
}
