// The device page lifecycle of the main window: arrival, the privacy step, the page build,
// removal and the configuration reload.
#include "form/DevicePages.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "TUI.h"
#include "config/Configurations.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"
#include "device/ProductInfo.h"
#include "form/dialog/WebviewWidget.h"
#include "logic/businessLogic/DeviceArrival.h"
#include "logic/businessLogic/DeviceRemoval.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/GetwordTranslateImpl.h"
#include "logic/businessLogic/login/LoginBLV2.h"
#include "logic/client/MainClientV2.h"
#include "logic/client/QxDbClient.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "orm/http/RawHttpInterceptor.h"
#include "qui/Toast.h"
#include "qui/ZTabBar.h"
#include "util/CloudConfigHelper.h"
#include "util/SocketHelper.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QPointer>
#include <QReadLocker>
#include <QTabWidget>
#include <QTimer>
#include <QWriteLocker>

#include <algorithm>
#include <optional>

namespace {

// Empty text when there is no context or no device, and contextByKey looks up no empty key, so
// such a context is later found as gone.
QString keyOf(const DeviceContext* context) {
    return context && context->device ? context->device->key : QString();
}

// -1 stands for no context or no device; it is still passed on to the privacy reads and the cloud
// requests.
int hardwareModel(const DeviceContext* context) {
    return context && context->device ? context->device->modelCode() : -1;
}

QString productNameOf(const DeviceContext* context) {
    return context && context->logic ? context->logic->productName() : QString();
}

/// A whole number given as a JSON number or as a text of digits; nothing otherwise.
std::optional<int> wholeNumber(const QJsonValue& value) {
    // A JSON number counts only without a fraction: 3.0 gives 3, 3.5 gives nothing.
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number == double(int(number)))
            return int(number);
        return std::nullopt;
    }
    // Text is trimmed first, so " 42 " gives 42, while "4x" or an empty text gives nothing.
    if (value.isString()) {
        bool ok = false;
        const int number = value.toString().trimmed().toInt(&ok);
        if (ok)
            return number;
    }
    // Booleans, null, arrays and objects give nothing.
    return std::nullopt;
}

// A plain copy of the product fields the page steps read, so they stay usable after the product
// lock is let go.
struct ProductView {
    bool enablePrivate = false;
    bool useProxy = false;
    bool showHiddenTab = false;
    bool hasTabs = false;
    QString displayName;
    QString identificationText;
    QString dump;
    QString backgroundColor;
    QString titleImage;
    QString titleText;
    QString titleTextColor;
    QString edition;
};

/// The product values the page build reads, copied under the product lock.
ProductView productView(const DeviceContext* context) {
    ProductView view;
    if (!context || !context->product)
        return view;
    // A shared read lock: the configuration reload clears the factories' product lists under the
    // write lock of the same lock.
    QReadLocker lock(&ProductInfo::dataLock());
    const ProductInfo* product = context->product;
    view.enablePrivate = product->enablePrivate;
    view.useProxy = product->useProxy;
    view.showHiddenTab = product->showHiddenTab;
    view.hasTabs = !product->tabs.empty();
    view.displayName = product->displayName;
    view.identificationText = product->identificationText();
    view.dump = product->dump();
    view.backgroundColor = product->backgroundColor;
    view.titleImage = product->titleImage;
    view.titleText = product->titleText;
    view.titleTextColor = product->titleTextColor;
    view.edition = product->edition;
    return view;
}

} // namespace

DeviceContext* DevicePages::contextByKey(const QString& key, const char* what) {
    // An empty key is not looked up and counts as gone.
    DeviceContext* context = key.isEmpty() ? nullptr : RunEnv::findContext(key);
    if (!context)
        QLOG_DEBUG() << QStringLiteral("%1: the device %2 is gone").arg(QLatin1String(what), key);
    return context;
}

void DevicePages::addDevice(DeviceContext* context) {
    // The widgets are built first, even for a null context, since the privacy and page steps need
    // them.
    m_host->ensureWidgets();
    if (!context)
        return;
    // The context stays pinned for this call; when it cannot be pinned nothing follows.
    const ContextPin held = DeviceArrival::pin(context);
    if (!held)
        return;
    const int model = context->deviceIdent ? context->deviceIdent->model : -1;
    QLOG_INFO() << "[云端配置] deviceIdent->model:" << model << " , context->deviceIdent "
                << (context->deviceIdent ? context->deviceIdent->dump() : QString());
    // A known model from the identification goes straight to the privacy step; no identification
    // or a negative model first runs the cloud release check, which ends in the privacy step too
    // while the window and device last.
    if (model >= 0) {
        checkPrivacyStatus(context);
        return;
    }
    QLOG_DEBUG() << "[云端配置] commom device";
    QLOG_INFO() << "[云端配置] commom device";
    checkNewModelRelease(context);
}

void DevicePages::checkPrivacyStatus(DeviceContext* context) {
    if (!context)
        return;
    AppConfig& config = Configurations::get()->appConfig;
    const int model = hardwareModel(context);
    QLOG_DEBUG() << "=============获取后台用户隐私协议状态开始 - ================ :";
    // Read afresh from the local store for this model each time the step runs, overwriting the
    // value an earlier device left.
    config.isConsentPrivate = config.readConsentPrivate(model);
    QLOG_DEBUG() << "获取本地文件隐私协议状态 -modelId :" << model
                 << " ,appConfig.isConsentPrivate=" << config.isConsentPrivate;
    // The privacy page answers for this device from here on, also when its page is built at once.
    m_host->setPrivacyContext(context);
    const ProductView product = productView(context);
    QLOG_DEBUG() << product.dump;
    // A product without the privacy step counts as agreed for this run and its page is built at
    // once; the value is set in memory, not stored through setConsentPrivate.
    if (!product.enablePrivate) {
        config.isConsentPrivate = 1;
        initDevicePage(context);
        return;
    }
    QLOG_DEBUG() << "获取本地文件隐私协议状态 -modelId :" << model
                 << " ,appConfig.isConsentPrivate=" << config.isConsentPrivate;
    // Below zero sends the question to the backend, 0 opens the privacy page, 1 builds the page,
    // and any other value does nothing here.
    if (config.isConsentPrivate < 0) {
        const QString serial = context->device ? context->device->serial() : QString();
        QLOG_DEBUG() << "后台获取用户隐私协议状态参数: model " << model << " ,sn " << serial;
        // The reply captures the device key and a guarded window, not the context: the context is
        // looked up again when the reply comes, and a closed window drops it.
        const QString key = keyOf(context);
        QPointer<QObject> window(m_host->windowObject());
        HttpRequest::RawHttpInterceptor* request =
            MainClientV2::instance()->queryPrivacyStatus(serial);
        if (request) {
            request
                ->success([this, window, key, model](const QString& body) {
                    if (window)
                        onPrivacyStatus(key, model, body);
                })
                ->fail([](const QString& message, int) {
                    // A failed query only logs: neither the privacy page nor the device page
                    // follows from this call.
                    QLOG_DEBUG() << "获取后台用户隐私协议状态 - fail :" << message;
                });
        }
        QLOG_DEBUG() << "Asynchronous operation completed, continuing execution...";
    } else if (config.isConsentPrivate == 0) {
        m_host->openPrivacy();
    } else if (config.isConsentPrivate == 1) {
        initDevicePage(context);
    }
}

// Example: {"resp_code":0,"datas":1} gives 1, and {"resp_code":"0","datas":"1"} gives 1 too; a
// resp_code of 1 or a missing datas gives nothing.
std::optional<int> DevicePages::privacyState(const QString& body) {
    QLOG_DEBUG() << "获取后台用户隐私协议状态返回内容:" << body;
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    if (!document.isObject()) {
        QLOG_WARN() << "privacy reply: not a JSON object";
        return std::nullopt;
    }
    const QJsonObject reply = document.object();
    const std::optional<int> code = wholeNumber(reply.value(QStringLiteral("resp_code")));
    if (!code || *code != 0) {
        QLOG_DEBUG() << "privacy reply: no success code";
        return std::nullopt;
    }
    const std::optional<int> state = wholeNumber(reply.value(QStringLiteral("datas")));
    if (!state)
        QLOG_WARN() << "privacy reply: the state is no number; nothing stored";
    return state;
}

void DevicePages::onPrivacyStatus(const QString& key, int model, const QString& body) {
    // The device may have left while the request ran; then the reply is dropped.
    DeviceContext* context = contextByKey(key, "privacy reply");
    if (!context)
        return;
    const std::optional<int> state = privacyState(body);
    if (!state)
        return;
    QLOG_DEBUG() << "获取后台用户隐私协议状态 ok "
                 << ",model=" << model << ",privacyStatus=" << *state;
    AppConfig& config = Configurations::get()->appConfig;
    // The state is stored for the model first; the branch below reads the config value
    // setConsentPrivate leaves, not the reply itself.
    config.setConsentPrivate(*state, model);
    m_host->setPrivacyContext(context);
    // Unlike the local check, any value other than 1 opens the privacy page here.
    if (config.isConsentPrivate == 1)
        initDevicePage(context);
    else
        m_host->openPrivacy();
}

void DevicePages::deviceAuthorized(DeviceContext* context) {
    // A device that can no longer be pinned gets no page.
    if (!context || !RunEnv::pin(context)) {
        QLOG_DEBUG() << "deviceAuthorized: the device is gone";
        return;
    }
    initDevicePage(context);
}

void DevicePages::initDevicePage(DeviceContext* context) {
    // Without built widgets nothing happens: the tab bar and page widgets are used below without
    // further checks.
    if (!context || !m_host->widgetsBuilt())
        return;
    // The pin holds for the whole build, which runs many steps on the context.
    const ContextPin held = RunEnv::pin(context);
    if (!held)
        return;
    const ProductView product = productView(context);
    const QString key = keyOf(context);
    const int model = hardwareModel(context);

    // Announced over the socket before anything else, also on a rebuild.
    SocketHelper::instance()->sendMessage(QStringLiteral("device"),
                                          QStringLiteral("deviceConnected"),
                                          QStringLiteral("%1 连接成功").arg(product.displayName));

    DeviceContext* shown = RunEnv::currentDevice;
    // A different shown device first gives way: its tabs, area timer and functions go, but it
    // stays registered.
    if (shown && shown != context)
        giveWay(shown);
    // The page of the shown device built again (the privacy page may answer twice): its tabs
    // and dispatcher are replaced; the login and the delayed starts of the first build stand.
    const bool rebuild = shown == context && m_host->tabBar()->tabContexts().contains(context);
    // Set before the tabs are built, and so also when the product has no tabs and the build stops
    // early.
    RunEnv::setCurrentDevice(context);
    QLOG_INFO() << "[页面加载] 开始初始化设备界面..." << product.identificationText;

    const int vid = context->deviceIdent ? context->deviceIdent->vid : -1;
    const int pid = context->deviceIdent ? context->deviceIdent->pid : -1;
    const QString uuid = context->deviceIdent ? context->deviceIdent->uuid : QString();
    // The cloud refresh runs only on a first build, two seconds later, and looks the device up by
    // key so a device that has left by then is skipped.
    if (!rebuild) {
        QTimer::singleShot(2000, m_host->windowObject(), [this, key, vid, pid, uuid, model] {
            if (DeviceContext* live = contextByKey(key, "cloud refresh"))
                refreshCloudData(live, vid, pid, model, uuid);
        });
    }

    // The proxy list is requested for proxy products; its answer only makes the environment apply
    // the proxy.
    if (product.useProxy)
        CloudConfigHelper::requestProxyList([](int, QString) { RunEnv::setProxy(); });

    // A product without tab addresses stops here: the device is current and the refresh is
    // scheduled, but no tabs, dispatcher or login follow.
    if (!product.hasTabs) {
        QLOG_FATAL() << "设备没有设置Tab Url";
        return;
    }

    const AppConfig& config = Configurations::get()->appConfig;
    // The area timer starts only for proxy products with the area-language refresh on and a user
    // area of 0.
    if (config.refreshAreaLanguage > 0 && config.userArea == 0 && product.useProxy) {
        QLOG_DEBUG() << "WebMainWindow:: RefreshAreaLanguage->start";
        m_host->areaTimer()->start();
    }

    QString colour = product.backgroundColor;
    QLOG_TRACE() << "productInfo->backgroundColor " << colour;
    // A colour gains a leading #, unless it is a gradient or already has one: F8811F becomes
    // #F8811F, while #F8811F and qlineargradient(...) stay as they are.
    if (!colour.isEmpty()) {
        if (!colour.startsWith(QLatin1String("qlineargradient"), Qt::CaseInsensitive) &&
            !colour.startsWith(QLatin1Char('#')))
            colour.prepend(QLatin1Char('#'));
        m_host->tabBar()->setStyleSheet(
            QStringLiteral("QWidget#barWidget QTabBar::tab:selected {    background: ") + colour +
            QStringLiteral(";}"));
    }

    QLOG_DEBUG() << "===========开始绘制界面================ :";
    m_host->addTabs(context);
    m_host->tabBar()->update();
    QLOG_INFO() << "开始初始化设备界面..." << product.identificationText;

    Toast::instance()->show(
        0,
        TUI::tr("%1%2! ").arg(
            productNameOf(context),
            LangHelper::getUIString(QStringLiteral("sbjr"), QStringLiteral("设备接入"))),
        1000);

    // The first tab is shown before the placeholder tab is removed.
    m_host->webTabWidget()->setCurrentIndex(0);
    m_host->tabBar()->setCurrentIndex(0);
    // A page whose address ends in a no-device or loading marker is dropped now that the device's
    // tabs exist.
    removePlaceholderTabs();

    // One dispatcher per device: a page built again replaces the one before, which ends
    // everything it runs first.
    if (FunctionImpl* previous = context->functionImpl) {
        if (context->logic)
            QObject::disconnect(context->logic, &IDeviceLogic::invokeFunction, previous, nullptr);
        // Its running work is stopped before it is destroyed.
        previous->stopNow();
        delete previous;
    }
    // Made with the window object, the object a device's dispatcher reports to.
    auto* dispatcher = new FunctionImpl(m_host->windowObject(), context);

    QLOG_INFO() << "device->model#" << QString::number(model, 16);
    QLOG_INFO() << "device->serial#" << (context->device ? context->device->serial() : QString());

    // The brand shows only with a title image; an empty colour falls back to #F8811F, any other
    // gets # prepended to the stored text.
    if (!product.titleImage.isEmpty()) {
        m_host->showBrand(
            product.titleImage, product.titleText,
            product.backgroundColor.isEmpty() ? QStringLiteral("#F8811F")
                                              : QLatin1Char('#') + product.backgroundColor,
            product.titleTextColor.isEmpty() ? QStringLiteral("#F8811F")
                                             : QLatin1Char('#') + product.titleTextColor);
    }
    if (product.showHiddenTab)
        m_host->setAddButtonVisible(true);
    // Only hardware model 12 has the mouse gestures routed to the new dispatcher.
    if (model == 12)
        m_host->activateMouseEvent(dispatcher);

    // The logic's function calls go to the new dispatcher; the host follows the logic's status
    // once however often this runs.
    if (context->logic) {
        m_host->connectDeviceStatus(context->logic);
        QObject::connect(context->logic, &IDeviceLogic::invokeFunction, dispatcher,
                         &FunctionImpl::invokeFunction);
    }

    // Word pick is switched on three seconds after a first build when the setting asks for it; the
    // delayed call looks the device up by key and needs its dispatcher at that time.
    if (!rebuild && context->setting && context->setting->getword_enable) {
        const QString text =
            LangHelper::getUIString(QStringLiteral("kqhcfy"), QStringLiteral("开启划词翻译"));
        QTimer::singleShot(3000, m_host->windowObject(), [key, text] {
            DeviceContext* live = contextByKey(key, "word pick");
            if (live && live->functionImpl)
                live->functionImpl->invokeFunction(HM_WordTrans, PelorinFunctionFlags(Flag_On),
                                                   text);
        });
    }

    // The device login runs only on a first build; its answer is ignored once the window is gone
    // and goes through a fresh key lookup.
    if (!rebuild) {
        QLOG_DEBUG() << "设备登录";
        QPointer<QObject> window(m_host->windowObject());
        LoginBLV2::instance()->deviceLogin(context, [this, window, key](const QString&, int) {
            if (!window)
                return;
            if (DeviceContext* live = contextByKey(key, "device login"))
                onDeviceLogin(live);
        });
    }

    // A product edition replaces the running one and the area language is updated; an empty
    // edition leaves both as they were.
    if (!product.edition.isEmpty()) {
        RunEnv::edition = product.edition;
        m_host->updateAreaLanguage();
    }

    // The store made its table when it opened the file; this makes it again should the file
    // have been replaced since, and logs whether the store is ready ("db is ok!") or what
    // failed, with its last error.
    QxDbClient::instance()->createTable();
}

// The context must not be null, which both callers check before calling.
void DevicePages::stopDeviceFunction(DeviceContext* context, bool disconnectListener) {
    // Any exception from the stop is caught and logged as fatal, so the caller's remaining steps
    // still run.
    try {
        if (context->functionImpl)
            QLOG_TRACE() << DeviceRemoval::StoppingFunctions;
        // The window's connections go first; with disconnectListener the listener's signals as
        // well, which only detachDevice asks for.
        m_host->disconnectDevice(context, disconnectListener);
        DeviceRemoval::stopFunctions(context);
    } catch (...) {
        QLOG_FATAL() << DeviceRemoval::StopFailed;
    }
}

// The device stays registered and its logic keeps its dispatcher binding, unlike detachDevice;
// only its page is taken down and its functions stopped.
void DevicePages::giveWay(DeviceContext* context) {
    QLOG_DEBUG() << "another device's page replaces the page of" << keyOf(context);
    if (QTimer* timer = m_host->areaTimer())
        timer->stop();
    m_host->removeAllTabs();
    // The device view is cleared since its tabs have just gone.
    RunEnv::deviceView = nullptr;
    stopDeviceFunction(context, false);
}

void DevicePages::detachDevice(DeviceContext* context) {
    if (!context || !m_host->widgetsBuilt())
        return;
    // Whether this device's page is the one shown, taken before anything changes.
    const bool shown = RunEnv::currentDevice == context;
    // Only logged; the removal goes on for a product without tabs.
    if (!productView(context).hasTabs)
        QLOG_FATAL() << "设备没有设置Tab Url";
    if (shown) {
        if (QTimer* timer = m_host->areaTimer())
            timer->stop();
        m_host->removeAllTabs();
    }
    // Order: forgotten in the run environment, then its dispatcher unbound from the logic, then
    // its functions stopped along with the listener's signals.
    RunEnv::forgetContext(context);
    if (context->logic)
        context->logic->unbindDispatcher();
    stopDeviceFunction(context, true);
    // Word translation is stopped for this device only.
    GetwordTranslateImpl::instance()->stopFor(context);
    DeviceRemoval::showUnplugToast();
    // The privacy page no longer answers for a device that has left.
    if (m_host->privacyContext() == context)
        m_host->setPrivacyContext(nullptr);
    m_host->releasePageWindows(context);
    // Stopping the device's functions may have let another device's page be built: that page
    // stays, and so does the device it names.
    if (shown && RunEnv::currentDevice == context) {
        m_host->setAddButtonVisible(false);
        RunEnv::setCurrentDevice(nullptr);
        RunEnv::deviceView = nullptr;
        m_host->showNoDevicePage();
    }
}

void DevicePages::removeDevice(DeviceContext* context) {
    // The removal steps are DeviceRemoval's; detachDevice is passed as its callback for the page
    // side.
    DeviceRemoval::remove(context, [this](DeviceContext* context) { detachDevice(context); });
}

// Removes one tab: of the pages whose address ends in a placeholder marker, the last one found.
void DevicePages::removePlaceholderTabs() {
    if (!m_host->widgetsBuilt())
        return;
    QTabWidget* pages = m_host->webTabWidget();
    int found = -1;
    for (int i = 0; i < pages->count(); ++i) {
        const CefViewWidget* view = m_host->webViewAt(i);
        // Tabs that are no page view are skipped.
        if (!view)
            continue;
        const QString address = view->url();
        // The 8- and 13-character tails match the marker lengths, so this tests the ending:
        // ...#/LoadingDevice matches, ...#/LoadingDevice?x=1 does not.
        if (address.right(8).contains(QLatin1String("noDevice")) ||
            address.right(13).contains(QLatin1String("LoadingDevice")))
            found = i;
    }
    if (found < 0)
        return;
    QWidget* page = pages->widget(found);
    // The page is marked inactive before it leaves.
    if (auto* view = qobject_cast<WebviewWidget*>(page))
        view->m_active = false;
    pages->removeTab(found);
    ZTabBar* bar = m_host->tabBar();
    // The bar's tab is removed only when that index exists in the bar; its tab entry is removed by
    // index in any case.
    if (found < bar->count())
        bar->removeTab(found);
    bar->removeTabInfo(found);
    // Deleted later, once removeTab has let go of the page.
    if (page)
        page->deleteLater();
}

// Every registered device and the shown one are detached and retired, each factory's products
// reloaded, and a new scan started.
void DevicePages::onReloadDeviceConfig() {
    // The product records go with the factories' lists: no context may still point into them.
    QList<DeviceContext*> contexts;
    {
        // The list is copied under the device lock, and the shown device is added when it is not
        // registered, so it is detached too.
        QMutexLocker lock(&RunEnv::deviceLock());
        contexts = RunEnv::deviceContexts.values();
        if (RunEnv::currentDevice && !contexts.contains(RunEnv::currentDevice))
            contexts << RunEnv::currentDevice;
    }
    // The one shown goes last, so the others leave its page alone.
    std::stable_partition(contexts.begin(), contexts.end(),
                          [](DeviceContext* c) { return c != RunEnv::currentDevice; });
    // After the partition the shown device comes last and the others keep their order: [A, B
    // shown, C] becomes [A, C, B].
    for (DeviceContext* context : contexts) {
        // A context that can no longer be pinned is skipped.
        if (!RunEnv::pin(context))
            continue;
        detachDevice(context);
        // Retired only after its page side is detached.
        RunEnv::retireContext(context);
    }
    for (IDeviceFactory* factory : IDeviceFactory::deviceFactoryList()) {
        {
            // Cleared under the product write lock, so no productView copy reads a list while it
            // is cleared; the factory then initialises outside the lock.
            QWriteLocker lock(&ProductInfo::dataLock());
            factory->products.clear();
        }
        factory->initialize();
    }
    // The scan starts once every factory has been initialised again.
    m_host->scanDevices();
}
