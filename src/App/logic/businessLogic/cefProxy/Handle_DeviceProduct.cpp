// Product information, the first-run flag and the privacy consent of a new device.
#include "Handle_Device.h"
#include "util/CompactJson.h"

#include "LangHelper.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "logic/client/MainClientV2.h"
#include "logic/client/ServiceSettings.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "orm/http/RawHttpInterceptor.h"
#include "util/MainWindowOps.h"

#include "QsLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QReadLocker>

namespace {
// Success text shared by every query in this file.
const QString kDone = QStringLiteral("执行成功");

using jsontext::compact;

// The flag is app-wide: every device reports the same value.
bool firstOpened() {
    return Configurations::get()->appConfig.isFirstOpened;
}

// The guide pages' pictures by their product keys.
const char* const kGuideImages[] = {"productTypeImage",   "productMImage",
                                    "productTransImage",  "productAiImage",
                                    "productBottomImage", "productAllkeysImage"};
} // namespace

// Used by productInfo when the product has no emailAddress of its own.
QString Handle_Device::defaultContactAddress() {
    return ServiceSettings::contactAddress();
}

// Every outcome is a success. Without a context, or without a matched record or its md5, a plain
// text answer takes the place of the object.
RestfulResult Handle_Device::productInfoV2(const Params*) {
    RestfulResult result(QStringLiteral("device/productInfo/v2"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    const DeviceContext* context = pinned.get();
    if (!context) {
        result.success(kDone, QStringLiteral("当前无设备"));
        return result;
    }
    QJsonObject object;
    {
        // The lock covers every read of the shared product records. Returning early inside the
        // block releases it through its destructor.
        QReadLocker lock(&ProductInfo::dataLock());
        // The matched record tells whether the configuration came from the cloud; the values
        // come from the record in use.
        const ProductInfo* matched = context->product ? context->product : context->productInfo;
        if (!matched || matched->md5.isEmpty()) {
            result.success(kDone, QStringLiteral("非云端设备"));
            return result;
        }
        // productInfo is preferred for the values; the matched record serves only when productInfo
        // is null.
        const ProductInfo* info = context->productInfo ? context->productInfo : matched;
        object.insert(QStringLiteral("devTabs"), info->deviceTabs);
        object.insert(QStringLiteral("driverSetting"), info->driverSetting);
        object.insert(QStringLiteral("uiSetting"), info->uiSetting);
        object.insert(QStringLiteral("uiPages"), info->uiPages);
        object.insert(QStringLiteral("others"), info->others);
        // ledControl is sent only when true; pages see no key at all otherwise.
        if (info->ledControl)
            object.insert(QStringLiteral("ledControl"), true);
    }
    // Read after the lock is released, since the flag lives in the app configuration, not in the
    // product records.
    object.insert(QStringLiteral("isFirstOpened"), firstOpened());
    result.success(kDone, compact(object));
    return result;
}

// Without a context or product record the answer is a success with no data.
RestfulResult Handle_Device::productInfo(const Params*) {
    RestfulResult result(QStringLiteral("device/productInfo"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    const DeviceContext* context = pinned.get();
    if (!context || !context->productInfo) {
        result.success(kDone);
        return result;
    }
    QJsonObject object;
    QString folder;
    QString brandImage;
    QString productImage;
    QString aiChatImage;
    QString buttons;
    QString copyRight;
    QString telephone;
    {
        // Copies only: the pictures are decoded after the lock is let go.
        QReadLocker lock(&ProductInfo::dataLock());
        const ProductInfo& info = *context->productInfo;
        object = info.toJson();
        object.insert(QStringLiteral("device"), info.name);
        folder = info.folder;
        brandImage = info.brandImage;
        productImage = info.productImage;
        aiChatImage = info.aiChatImage;
        buttons = info.buttons;
        copyRight = info.copyRight;
        telephone = info.telephone;
    }
    // The brand and product images are always sent, even when their paths are empty. The AI chat
    // image is added only when it has a path.
    object.insert(QStringLiteral("brandImage"), imageToBase64(brandImage, folder));
    object.insert(QStringLiteral("productImage"), imageToBase64(productImage, folder));
    if (!aiChatImage.isEmpty())
        object.insert(QStringLiteral("aiChatImage"), imageToBase64(aiChatImage, folder));
    if (!buttons.isEmpty()) {
        // Buttons must be JSON text holding an array. Anything else is logged and left out of the
        // answer.
        const QJsonDocument parsed = QJsonDocument::fromJson(buttons.toUtf8());
        if (parsed.isArray())
            object.insert(QStringLiteral("buttons"), parsed.array());
        else
            QLOG_WARN() << "buttons Failed to convert to QJsonArray.";
    }
    object.insert(QStringLiteral("isFirstOpened"), firstOpened());
    // A missing key counts as empty here, so the service contact address fills both cases.
    if (object.value(QStringLiteral("emailAddress")).toString().isEmpty())
        object.insert(QStringLiteral("emailAddress"), defaultContactAddress());
    if (!copyRight.isEmpty())
        object.insert(QStringLiteral("copyRight"), copyRight);
    if (!telephone.isEmpty())
        object.insert(QStringLiteral("telephone"), telephone);
    result.success(kDone, compact(object));
    return result;
}

// Each guide picture whose path in the product's JSON is non-empty is sent Base64-encoded under
// its own key; the rest are left out. The encoding happens after the lock is released.
RestfulResult Handle_Device::guideInfo(const Params*) {
    RestfulResult result(QStringLiteral("device/GuideiInfo"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    const DeviceContext* context = pinned.get();
    if (!context || !context->productInfo) {
        result.success(kDone);
        return result;
    }
    QList<QPair<QString, QString>> paths;
    QString folder;
    {
        QReadLocker lock(&ProductInfo::dataLock());
        const QJsonObject json = context->productInfo->toJson();
        folder = context->productInfo->folder;
        for (const char* key : kGuideImages) {
            const QString path = json.value(QLatin1String(key)).toString();
            if (!path.isEmpty())
                paths.append({QLatin1String(key), path});
        }
    }
    QJsonObject object;
    for (const auto& entry : paths)
        object.insert(entry.first, imageToBase64(entry.second, folder));
    result.success(kDone, compact(object));
    return result;
}

// The flag is sent only while a device is current, even though it does not depend on the device.
RestfulResult Handle_Device::isFirstOpenedStatus(const Params*) {
    RestfulResult result(QStringLiteral("device/getIsFirstOpenedStatus"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    if (!pinned) {
        result.success(kDone);
        return result;
    }
    result.success(kDone, compact(QJsonObject{{QStringLiteral("isFirstOpened"), firstOpened()}}));
    return result;
}

// The order is: store the consent, hide the privacy window, request a quit when consent is
// refused, report to the backend, then authorise the device. An answer of "{}" without
// privateStatus changes nothing.
RestfulResult Handle_Device::setPrivateEnableStatus(const Params* params) {
    RestfulResult result(QStringLiteral("device/setPrivateEnableStatus"));
    QLOG_DEBUG() << "device/setPrivateEnableStatus ";
    MainWindowOps* window = MainWindowOps::current();
    // The pending context is the main window's; a pin tells whether it is still there.
    const ContextPin pinned = window ? RunEnv::pin(window->pendingPrivacyContext()) : ContextPin();
    DeviceContext* context = pinned.get();
    if (!context) {
        QLOG_DEBUG() << "device/setPrivateEnableStatus context =0 ";
        result.success(kDone);
        return result;
    }
    if (!params || params->isEmpty()) {
        result.error(1, LangHelper::getUIString(QStringLiteral("i18n_request_no_param"),
                                                QStringLiteral("请求没有参数")));
        return result;
    }
    if (!params->contains(QStringLiteral("privateStatus"))) {
        result.success(kDone, QStringLiteral("{}"));
        return result;
    }
    // Read with QVariant::toBool, not boolParameter.
    const bool consent = params->value(QStringLiteral("privateStatus")).toBool();
    const QString serial = context->device ? context->device->serial() : QString();
    const int model = context->device ? context->device->modelCode() : 0;
    // The consent is stored with the model code, which is 0 when the context has no device.
    Configurations::get()->appConfig.setConsentPrivate(consent ? 1 : 0, model);

    MainWindowOps::invoke(Qt::AutoConnection,
                          [](MainWindowOps& main) { main.hidePrivacyWindow(true); });
    if (!consent) {
        // The shutdown runs later; the device is still told and its pages still built.
        MainWindowOps::invoke(Qt::AutoConnection,
                              [](MainWindowOps& main) { main.quitApplication(false); });
    }

    // A null request means the backend is not told and nothing is logged. The callbacks copy
    // serial and consent because they run after this handler returns.
    if (HttpRequest::RawHttpInterceptor* request =
            MainClientV2::instance()->updateDevicePrivacy(serial, consent)) {
        request
            ->success([serial, consent](const QString& body) {
                const QJsonObject reply = QJsonDocument::fromJson(body.toUtf8()).object();
                // A resp_code of 0 counts as success; any other value is logged with resp_msg.
                const int code = reply.value(QStringLiteral("resp_code")).toString().toInt();
                const QString message = reply.value(QStringLiteral("resp_msg")).toString();
                if (code == 0) {
                    QLOG_DEBUG() << "设置用户隐私协议成功，sn " << serial
                                 << "  privateStatus=" << consent;
                } else {
                    QLOG_DEBUG() << "设置用户隐私协议失败， " << serial
                                 << " error msg: " << message;
                }
            })
            ->fail([serial](const QString& message, int) {
                QLOG_DEBUG() << "设置用户隐私协议成功 fail " << serial << " msg " << message;
            });
    }

    // Runs whether consent was given or refused, after the quit request.
    MainWindowOps::invoke(Qt::AutoConnection,
                          [context](MainWindowOps& main) { main.deviceAuthorized(context); });
    result.success(kDone, QStringLiteral("{}"));
    return result;
}
