// Program facts for the pages: version, system, device type, the web version check and the
// product's service picture.
#include "Handle_App.h"

#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "systems/OsHelper.h"
#include "systems/OsHelperWin.h"
#include "util/AppHelper.h"
#include "util/UpgradeHelper.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QReadLocker>
#include <QSysInfo>

// Every key is always present. Device type is "pointer" for deviceType 0, "mouse" for 1, and
// "other" for any other value or when no device is pinned.
RestfulResult Handle_App::appInfo(const Params*) {
    RestfulResult result(QStringLiteral("app/appInfo"));
    // Worker thread: the pin keeps the device's context while it is read.
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    // get() is null when there is no current device, so each use below checks context first.
    const DeviceContext* context = pinned.get();
    QString deviceType = QStringLiteral("other");
    if (context && context->deviceType == 0)
        deviceType = QStringLiteral("pointer");
    else if (context && context->deviceType == 1)
        deviceType = QStringLiteral("mouse");
    const QJsonObject info{
        {QStringLiteral("ombry_stat_version"), UpgradeHelper::instance()->currentVersion()},
        {QStringLiteral("ombry_stat_os"), QSysInfo::prettyProductName()},
        {QStringLiteral("ombry_data_location"), RunEnv::location},
        {QStringLiteral("ombry_data_ip"), RunEnv::ip},
        {QStringLiteral("ombry_stat_os_datawith"),
         OsHelper::instance()->is64BitSystem() ? QStringLiteral("64") : QStringLiteral("32")},
        {QStringLiteral("ombry_stat_cpuarch"), QSysInfo::currentCpuArchitecture()},
        {QStringLiteral("ombry_stat_devicetype"), deviceType},
        {QStringLiteral("ombry_stat_apptype"), QStringLiteral("pelorin")},
    };
    // Version, location and IP are copied as they stand; nothing here checks them for being empty.
    result.success(QStringLiteral("获取软件信息"), info);
    return result;
}

// Needs a non-empty parameter map but answers success even without a "version" key or a main
// window.
RestfulResult Handle_App::checkVersion(const Params* params) {
    RestfulResult result(QStringLiteral("app/checkVersion"));
    if (!params || params->isEmpty()) {
        result.error(1, QStringLiteral("请求没有参数"));
        return result;
    }
    if (params->contains(QStringLiteral("version"))) {
        // With AutoConnection the checkCustomVersion slot is queued when this runs on a worker
        // thread, so the answer does not wait for the check.
        if (QObject* window = AppHelper::instance()->mainWindow())
            QMetaObject::invokeMethod(
                window, "checkCustomVersion", Qt::AutoConnection,
                Q_ARG(QString, params->value(QStringLiteral("version")).toString()));
    }
    result.success(QStringLiteral("执行成功"), QStringLiteral("{}"));
    return result;
}

RestfulResult Handle_App::qrCode(const Params*) {
    RestfulResult result(QStringLiteral("app/qrCode"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    const DeviceContext* context = pinned.get();
    QString path;
    if (context && context->productInfo) {
        // The product data is read under its shared lock, and only for as long as the path copy
        // takes.
        QReadLocker lock(&ProductInfo::dataLock());
        path = context->productInfo->serviceImage;
    }
    // An empty path or one that is not a regular file ends in error 1 before any image is loaded.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        result.error(1, QStringLiteral("执行失败"));
        return result;
    }
    QByteArray png;
    const QImage image(path);
    // If the file does not decode as an image, png stays empty and the answer is still success,
    // with an empty "qrCode" string.
    if (!image.isNull()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The picture is re-encoded as PNG whatever its source format, then sent as base64 text.
        image.save(&buffer, "PNG");
    }
    result.success(QStringLiteral("获取成功"),
                   QJsonObject{{QStringLiteral("qrCode"), QString::fromLatin1(png.toBase64())}});
    return result;
}
