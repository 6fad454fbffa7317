// The cloud follow-up of a connected device: the release check of a new model, the delayed
// refresh of a shown device and the device-login follow-up.
#include "form/DevicePages.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceIdentification.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceLogic.h"
#include "form/TabStrip.h"
#include "form/dialog/WebviewWidget.h"
#include "logic/client/MainClientV2.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "orm/data/Response.h"
#include "orm/http/DefaultHttpInterceptor.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"
#include "util/CloudConfigHelper.h"
#include "util/StatUtil.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>

namespace {

// True when the debug setting contains the tab strip's debug word, in any letter case.
bool debugMode() {
    return Configurations::get()->appConfig.enableDebugUI.contains(
        QLatin1String(TabStrip::DebugModeWord), Qt::CaseInsensitive);
}

} // namespace

void DevicePages::checkNewModelRelease(DeviceContext* context) {
    // Only for a context with a device; no request object sends it straight to the privacy step.
    if (!context || !context->device)
        return;
    const QString key = context->device->key;
    const int model = context->device->modelCode();
    const int vid = context->deviceIdent ? context->deviceIdent->vid : -1;
    const int pid = context->deviceIdent ? context->deviceIdent->pid : -1;
    const QString uuid = context->deviceIdent ? context->deviceIdent->uuid : QString();
    // The window is guarded and the context found again by key on each reply, so a closed window
    // or a device that left ends the chain; pages is used only after the guard passes.
    QPointer<QObject> window(m_host->windowObject());
    DevicePages* pages = this;
    HttpRequest::DefaultHttpInterceptor* request =
        MainClientV2::instance()->queryProductReleaseStatus(vid, pid, model, uuid);
    if (!request) {
        checkPrivacyStatus(context);
        return;
    }
    request
        ->success([window, pages, key, vid, pid, model, uuid](const HttpRequest::Response& reply) {
            if (!window)
                return;
            DeviceContext* live = contextByKey(key, "release check");
            if (!live)
                return;
            // Any reply data other than the text 1 counts as not released, and the device goes on
            // to the privacy step as it stands.
            if (reply.data != QLatin1String("1")) {
                QLOG_DEBUG() << "[云端配置] 产品没有上线 - 使用通用产品 - 型号" << model;
                QLOG_INFO() << "[云端配置] 产品没有上线 - 使用通用产品 - 型号" << model;
                pages->checkPrivacyStatus(live);
                return;
            }
            // While the configuration downloads, tab 0 shows the loading page, which
            // removePlaceholderTabs takes out once the device's tabs are built.
            pages->m_host->changeViewUrl(
                0, QStringLiteral("./common/index.html#/LoadingDevice"),
                LangHelper::getUIString(QStringLiteral("i18n_download _config"),
                                        QStringLiteral("下载配置")));
            QLOG_INFO() << "[云端配置] 产品已经上线 - 拉取配置 - 型号" << model;
            CloudConfigHelper::requestDeviceJson(
                vid, pid, model, uuid,
                [window, pages, key](int code, QString message, QString folder) {
                    if (window)
                        pages->onNewModelConfig(key, code, message, folder);
                });
        })
        ->fail([window, pages, key, model](const HttpRequest::Response& reply, int) {
            // A failed query is treated like an unreleased model: the privacy step follows with
            // the product as it stands.
            if (!window)
                return;
            DeviceContext* live = contextByKey(key, "release check");
            if (!live)
                return;
            QLOG_TRACE() << "checkProductReleaseStatus" << reply.toString();
            QLOG_INFO() << "获取上线信息失败 - 使用通用产品 - 型号" << model;
            pages->checkPrivacyStatus(live);
        });
}

// Loads the pulled folder into the device's factory, matches the device again and goes on to the
// privacy step whether the pull worked or not.
void DevicePages::onNewModelConfig(const QString& key, int code, const QString& message,
                                   const QString& folder) {
    DeviceContext* context = contextByKey(key, "configuration pull");
    if (!context)
        return;
    if (code == 0) {
        QLOG_DEBUG() << "读取新配置" << folder;
        if (IDeviceFactory* factory = context->factory) {
            // One new product is expected: 5 before and 6 after passes, 5 and 5 logs an error;
            // matching runs either way.
            const int before = factory->productCount();
            // An empty folder loads nothing, and the count check then logs.
            if (!folder.isEmpty())
                factory->loadConfigFolder(QFileInfo(folder), true);
            const int after = factory->productCount();
            if (after != before + 1)
                QLOG_ERROR() << "[云端配置] 云端配置加载失败 - 加载后产品数量没有变化 " << before
                             << "->" << after;
            factory->matchProduct(context);
        }
        QLOG_INFO() << "[云端配置] 获取云端配置完成 - " << message;
    } else {
        QLOG_ERROR() << "[云端配置] 获取云端配置失败 - " << message;
    }
    QLOG_INFO() << "[云端配置] 加载界面 - "
                << (context->deviceIdent ? context->deviceIdent->dump() : QString());
    checkPrivacyStatus(context);
}

// Runs two seconds after a first page build: H5 languages, recommended tabs for the device's
// token, then the release check.
void DevicePages::refreshCloudData(DeviceContext* context, int vid, int pid, int model,
                                   QString uuid) {
    if (!context)
        return;
    QUIHelper::requestH5Languages(vid, pid, model, uuid);
    QPointer<QObject> window(m_host->windowObject());
    // A raw pointer, used only after the window guard passes.
    DevicePageHost* host = m_host.get();
    CloudConfigHelper::requestRecommandations(context->token(), [window, host](QJsonObject reply) {
        if (window)
            host->addRecommendTabs(reply);
    });
    QLOG_DEBUG() << "[云端配置] - 判断是否上线" << AppHelper::apiBaseUrl()
                 << QStringLiteral("vid:0x%1 pid:0x%2 model:%3 uuid:%4")
                        .arg(vid, 0, 16)
                        .arg(pid, 0, 16)
                        .arg(model)
                        .arg(uuid);
    // This release check has no device step after it; its outcome shows only in logs and debug
    // toasts.
    checkProductReleaseStatus(vid, pid, model, uuid);
}

// Needs no window or context: a released model gets its configuration pulled again, with the
// result toasted only in debug mode; an unreleased model or a failure is only logged.
void DevicePages::checkProductReleaseStatus(int vid, int pid, int model, QString uuid) {
    HttpRequest::DefaultHttpInterceptor* request =
        MainClientV2::instance()->queryProductReleaseStatus(vid, pid, model, uuid);
    if (!request)
        return;
    request
        ->success([vid, pid, model, uuid](const HttpRequest::Response& reply) {
            if (reply.data != QLatin1String("1")) {
                QLOG_DEBUG() << "[云端配置] - WebMainWindow::checkProductReleaseStatus: offline ";
                QLOG_INFO() << "[云端配置] - checkProductReleaseStatus: offline ";
                return;
            }
            QLOG_DEBUG() << "[云端配置] - checkProductReleaseStatus: online ";
            QLOG_INFO() << "[云端配置] - checkProductReleaseStatus: online ";
            CloudConfigHelper::requestDeviceJson(
                vid, pid, model, uuid, [](int code, QString message, QString folder) {
                    // Outside debug mode the pull finishes without a toast.
                    if (!debugMode())
                        return;
                    if (code == 0)
                        Toast::instance()->show(
                            0, QStringLiteral("云端配置更新成功 - %1 %2").arg(folder, message),
                            5000);
                    else
                        Toast::instance()->show(
                            1, QStringLiteral("云端配置更新失败 - %1").arg(message), 5000);
                });
        })
        ->fail([](const HttpRequest::Response& reply, int) {
            QLOG_DEBUG() << "[云端配置] - fail :" << reply.toString();
        });
}

// After the device login: preloads the logic's page, schedules the login statistics four seconds
// later, hands every page view the device's token, and reloads those whose address contains either
// marker, in any letter case.
void DevicePages::onDeviceLogin(DeviceContext* context) {
    if (!context || !m_host->widgetsBuilt())
        return;
    if (context->logic)
        context->logic->preloadPage();
    QTimer::singleShot(4000, m_host->windowObject(), [] { sendLoginStatistics(); });
    QTabWidget* pages = m_host->webTabWidget();
    for (int i = 0; i < pages->count(); ++i) {
        auto* view = qobject_cast<WebviewWidget*>(pages->widget(i));
        // Tabs that are no page view get neither token nor reload.
        if (!view)
            continue;
        view->setToken(context);
        const QString address = view->url();
        if (address.contains(QLatin1String(".ombry."), Qt::CaseInsensitive) ||
            address.contains(QLatin1String("kvel"), Qt::CaseInsensitive)) {
            view->setToken(context);
            view->browserReload();
        }
    }
}

// Static, so the delayed call needs no pages object; sends one login event of type device.
void DevicePages::sendLoginStatistics() {
    StatUtil::LoginEvent event;
    event.loginType = QStringLiteral("device");
    StatUtil::sendEvent(event);
}
