// The current device's description and the pictures of its product folder.
#include "Handle_Device.h"
#include "util/CompactJson.h"

#include "LangHelper.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/DeviceIdentification.h"
#include "device/ProductInfo.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "systems/OsHelper.h"
#include "systems/OsHelperWin.h"
#include "util/AppHelper.h"

#include "QsLog.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QReadLocker>
#include <QRegularExpression>

namespace {
// The message of every success answer in this file except current's.
const QString kDone = QStringLiteral("执行成功");

using jsontext::compact;

// Turns RunEnv::area into the text shown as "area"; any value other than 0, 1 or 2 is shown as the
// unknown text.
QString areaText(int area) {
    switch (area) {
    case 0:
        return QStringLiteral("No Set");
    case 1:
        return QStringLiteral("Mainland");
    case 2:
        return QStringLiteral("Other(No Mainland)");
    default:
        return QStringLiteral("未知");
    }
}

// Lower-case hex padded to at least four digits, e.g. 26 gives "0x001a" and 0 gives "0x0000".
QString hexId(int id) {
    return QStringLiteral("0x%1").arg(id, 4, 16, QLatin1Char('0'));
}

// Shown to every page and REST caller: the built-in default proxy's port is left out and a
// password never shown.
QString connectionText(const QString& proxy) {
    // The password is masked first, then every "9199" in the text is removed, e.g. "u:pw@h:9199"
    // becomes "u:***@h:".
    QString text = Handle_Device::maskProxyPassword(proxy);
    text.remove(QStringLiteral("9199"));
    return text;
}

// Prefers product over productInfo. The folder is read under the shared ProductInfo lock. It is
// empty when the context has neither.
QString productFolder(const DeviceContext* context) {
    const ProductInfo* product = context->product ? context->product : context->productInfo;
    if (!product)
        return QString();
    QReadLocker lock(&ProductInfo::dataLock());
    return product->folder;
}

// A page-given name may only name something directly or further down in the folder.
bool climbsOut(const QString& name) {
    // Refuses absolute names, names with a leading '/' or '\', and names with any ".." segment
    // after splitting at both separators. "a/../b.png" is refused, but "..png" is not, since that
    // segment is not exactly "..".
    if (QDir::isAbsolutePath(name) || name.startsWith(QLatin1Char('/')) ||
        name.startsWith(QLatin1Char('\\')))
        return true;
    const QStringList parts = name.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    return parts.contains(QStringLiteral(".."));
}
} // namespace

RestfulResult Handle_Device::current(const Params*) {
    RestfulResult result(QStringLiteral("device/current"));
    // Holding the pin keeps the context valid until this answer is built.
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    const DeviceContext* context = pinned.get();
    if (!context) {
        result.error(1, LangHelper::getUIString(QStringLiteral("i18n_current_no_device"),
                                                QStringLiteral("当前无设备!")));
        return result;
    }
    QJsonObject product;
    if (context->productInfo) {
        // toJson is read under the shared lock so it does not race a writer of product data.
        QReadLocker lock(&ProductInfo::dataLock());
        product = context->productInfo->toJson();
    }
    // The three connection entries are added even when productInfo is null, into an otherwise
    // empty product object.
    product.insert(QStringLiteral("Connect: 1 Interface Connect(Mainland)"),
                   connectionText(AppHelper::proxyServerFor(0)));
    product.insert(QStringLiteral("Connect: 1 Interface Connect(Other, No Mainland)"),
                   connectionText(AppHelper::proxyServerFor(1)));
    product.insert(
        QStringLiteral("Connect: 2 Google ASR Connect"),
        connectionText(OsHelper::instance()->getEnvVariable(QStringLiteral("GRPC_PROXY"))));

    // Either pointer may be null. Their fields then fall back to empty text or zero, and pid and
    // vid read "0x0000".
    const DeviceIdentification* ident = context->deviceIdent;
    const DeviceHardwareInfo* device = context->device;
    QJsonObject object{
        {QStringLiteral("area"), areaText(RunEnv::area)},
        {QStringLiteral("product"), product},
        {QStringLiteral("ident"), ident ? ident->toJson() : QJsonObject()},
        {QStringLiteral("pid"), hexId(device ? device->productId : 0)},
        {QStringLiteral("vid"), hexId(device ? device->vendorId : 0)},
        {QStringLiteral("uuid"), ident ? ident->uuid : QString()},
        {QStringLiteral("sn"), device ? device->serial() : QString()},
        {QStringLiteral("address"), RunEnv::location},
        {QStringLiteral("model"), ident ? ident->model : 0},
    };
    result.success(QStringLiteral("获取成功"), object);
    return result;
}

RestfulResult Handle_Device::imageList(const Params*) {
    RestfulResult result(QStringLiteral("device/getImageList"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    const DeviceContext* context = pinned.get();
    // Without a device the answer is a success carrying no data rather than an error.
    if (!context) {
        result.success(kDone);
        return result;
    }
    const QString folder = productFolder(context);
    QString names;
    if (!folder.isEmpty()) {
        // Name filters ignore letter case; hidden files and folders are not listed.
        const QFileInfoList entries =
            QDir(folder).entryInfoList({QStringLiteral("*.png")}, QDir::Files, QDir::Unsorted);
        for (const QFileInfo& entry : entries) {
            // A link that leads out of the folder is not offered: it would not be handed out.
            if (!isInsideFolder(entry.filePath(), folder))
                continue;
            // Names are joined with commas, e.g. "a.png,b.png".
            names += entry.fileName() + QLatin1Char(',');
        }
        // Removes the trailing comma. When no file was listed, names stays empty and imageListPath
        // may be empty too.
        names.chop(names.endsWith(QLatin1Char(',')) ? 1 : 0);
    }
    result.success(kDone, compact(QJsonObject{{QStringLiteral("imageListPath"), folder},
                                              {QStringLiteral("imageListName"), names}}));
    return result;
}

RestfulResult Handle_Device::image(const Params* params) {
    RestfulResult result(QStringLiteral("device/getImage"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    const DeviceContext* context = pinned.get();
    // No device gives a data-less success before the parameters are even checked.
    if (!context) {
        result.success(kDone);
        return result;
    }
    if (!params || params->isEmpty()) {
        result.error(1, QStringLiteral("请求没有参数"));
        return result;
    }
    if (!params->contains(QStringLiteral("imageListName"))) {
        result.error(1, QStringLiteral("请求图片参数为空"));
        return result;
    }
    const QString folder = productFolder(context);
    QJsonArray entries;
    // Names are used as given, blanks included; empty items are skipped.
    const QStringList names =
        params->value(QStringLiteral("imageListName")).toString().split(QLatin1Char(','));
    // Refused or missing names are skipped silently. The answer lists only the pictures that
    // passed, in request order.
    for (const QString& name : names) {
        if (name.isEmpty())
            continue;
        // The path is built and logged before the checks, so refused names appear in the debug log
        // too.
        const QString path = folder + QLatin1Char('/') + name;
        QLOG_DEBUG() << path;
        if (folder.isEmpty() || climbsOut(name))
            continue;
        const QFileInfo info(path);
        // climbsOut looks only at the text of the name, so this check resolves links.
        // imageToBase64 checks again, and a file that fails to decode still yields an entry with
        // empty imageData.
        if (!info.exists() || !isInsideFolder(path, folder))
            continue;
        entries.append(QJsonObject{{QStringLiteral("imageName"), name},
                                   {QStringLiteral("imageData"), imageToBase64(path, folder)}});
    }
    result.success(kDone, compact(QJsonObject{{QStringLiteral("imageArray"), entries}}));
    return result;
}
