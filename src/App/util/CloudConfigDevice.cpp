// CloudConfigHelper: the device descriptions, by connected device and by tenant.
#include "util/CloudConfigHelper.h"

#include "HttpLogMask.h"
#include "RunEnv.h"
#include "device/ContextPin.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "logic/client/LanguageClient.h"
#include "orm/http/RawHttpInterceptor.h"
#include "util/AppHelper.h"
#include "util/JsonHelper.h"
#include "util/LogStat.h"

#include "QsLog.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QReadLocker>
#include <QReadWriteLock>

using HttpRequest::HttpLogMask;
using HttpRequest::RawHttpInterceptor;

namespace {

// Both paths are relative to the application data path: product configs fetched per tenant go
// under the cloud folder, and configs fetched for a connected device go under the cache folder.
const QString kCloudFolder = QStringLiteral("/config/device/cloud/mouse");
const QString kCacheFolder = QStringLiteral("/Cache/device/mouse");

QJsonObject objectOf(const QJsonObject& json, const QString& key) {
    return json.value(key).toObject();
}

/// Every element as an object; one that is none becomes {}.
QJsonArray objectsOf(const QJsonObject& json, const QString& key) {
    QJsonArray out;
    for (const QJsonValue& element : json.value(key).toArray())
        out.append(element.toObject());
    return out;
}

// A null callback is skipped. In this file code 0 means success and 1 means failure, and only a
// stored device.json passes its folder.
void report(const DeviceJsonCallback& callback, int code, const QString& message,
            const QString& folder = QString()) {
    if (callback)
        callback(code, message, folder);
}

/// The md5 of the current device's configuration, when it has one.
bool currentProductMd5(QString* md5) {
    // Returns false when no device is current or the device has no product info; the md5 is copied
    // under the shared read lock that guards product data.
    const ContextPin pin = RunEnv::pinCurrentDevice();
    if (!pin || !pin->productInfo)
        return false;
    QReadLocker lock(&ProductInfo::dataLock());
    *md5 = pin->productInfo->md5;
    return true;
}

} // namespace

// A non-empty model wins; otherwise name and code are joined directly, so {name:"M1", code:"X"}
// gives "M1X". A by-device context carries only the model number as its name, for example "305".
QString CloudConfigHelper::productName(const QJsonObject& context) {
    const QString model = context.value(QStringLiteral("model")).toString();
    if (!model.isEmpty())
        return model;
    return context.value(QStringLiteral("name")).toString() +
           context.value(QStringLiteral("code")).toString();
}

// The cloud folder is cleared before the tenant check, so an empty tenant name leaves no product
// configs behind and sends no request. Any reply goes to onCloudConfigReply; a failure is only
// logged.
void CloudConfigHelper::requestCloudConfig(const QString& tenantName) {
    const bool cleared = AppHelper::instance()->clearDataDir(kCloudFolder, QString());
    QLOG_DEBUG() << QString(cleared ? QStringLiteral("del %1 ok") : QStringLiteral("del %1 fail"))
                        .arg(kCloudFolder)
                 << "tenantName - " << tenantName;
    if (tenantName.isEmpty())
        return;
    RawHttpInterceptor* interceptor = LanguageClient::instance()->get(
        QStringLiteral("%1api-product/customerProduct/productsByTenantName"),
        {{QStringLiteral("tenantName"), tenantName}});
    if (!interceptor)
        return;
    interceptor
        ->success([tenantName](const QString& body) { onCloudConfigReply(body, tenantName); })
        ->fail([](const QString& message, int code) {
            QLOG_ERROR_STAT("requestCloudConfig error:" << message << ", code:" << code);
        });
}

// Each rejection of the envelope (unparsable or empty, resp_code not the text "0", no datas, or
// empty datas) is logged and leaves the folder as the request step left it.
void CloudConfigHelper::onCloudConfigReply(const QString& reply, const QString& tenantName) {
    const QJsonObject envelope = JsonHelper::Parse(reply).object();
    if (envelope.isEmpty()) {
        QLOG_ERROR() << "requestCloudConfig failed: web data is empty";
        return;
    }
    if (!isSuccess(envelope)) {
        QLOG_ERROR() << "requestCloudConfig failed:"
                     << envelope.value(QStringLiteral("resp_msg")).toString();
        return;
    }
    if (!envelope.contains(QStringLiteral("datas"))) {
        QLOG_ERROR() << "requestCloudConfig failed: datas is empty";
        return;
    }
    const QJsonArray products = envelope.value(QStringLiteral("datas")).toArray();
    if (products.isEmpty()) {
        QLOG_ERROR() << "requestCloudConfig failed: datas array is empty";
        return;
    }
    QLOG_INFO() << "requestCloudConfig: products datas count is " << products.size();
    // The folder is cleared again and recreated just before the new set, so the per-product
    // folders are made inside a fresh cloud folder.
    if (AppHelper::instance()->clearDataDir(kCloudFolder, QString())) {
        QLOG_DEBUG() << "Clear local cloud/mouse ok!";
    } else {
        QLOG_DEBUG() << "Clear local cloud/mouse failed!";
    }
    AppHelper::instance()->mkpathInDataDir(kCloudFolder);
    QLOG_DEBUG() << "requestCloudConfig: tenantName:" << tenantName << " , products datas count is "
                 << products.size();
    QLOG_INFO() << "requestCloudConfig: tenantName:" << tenantName << " , products datas count is "
                << products.size();
    // Every product is fetched on its own with a null callback, so the outcomes appear only in the
    // log.
    for (const QJsonValue& product : products)
        requestDeviceJson(product.toObject(), DeviceJsonCallback());
}

// The id is read as text, so a numeric id converts to an empty string and the product is skipped.
void CloudConfigHelper::requestDeviceJson(const QJsonObject& product, DeviceJsonCallback callback) {
    const QString id = product.value(QStringLiteral("id")).toString();
    qDebug() << "CloudConfigHelper::requestDeviceJson " << id;
    if (id.isEmpty())
        return;
    RawHttpInterceptor* interceptor = LanguageClient::instance()->get(
        QStringLiteral("%1api-product/projectSetting/jsonByProductId"),
        {{QStringLiteral("productId"), id}});
    if (!interceptor)
        return;
    interceptor
        ->success([product, callback](const QString& body) {
            respondDeviceJsonSuccess(body, product, true, callback);
        })
        ->fail([](const QString& message, int code) {
            // The failure handler captures no callback, so a failed by-product request reports
            // nothing to the caller.
            QLOG_ERROR_STAT("requestDeviceJson  error when package:" << message
                                                                     << ", code:" << code);
        });
}

void CloudConfigHelper::requestDeviceJson(int vid, int pid, int model, const QString& uuid,
                                          DeviceJsonCallback callback) {
    RawHttpInterceptor* interceptor = nullptr;
    // A non-empty uuid takes precedence, and vid and pid are then ignored.
    if (!uuid.isEmpty()) {
        QLOG_DEBUG() << "[云端配置] - requestDeviceJson. uuid:" << uuid << ", model:" << model;
        interceptor = LanguageClient::instance()->requestProjectSetting(uuid, model);
    } else {
        QLOG_DEBUG() << "[云端配置] - requestDeviceJson. vid:"
                     << QStringLiteral("0x") + QString::number(vid, 16)
                     << ", pid:" << QStringLiteral("0x") + QString::number(pid, 16)
                     << ", model:" << model;
        interceptor = LanguageClient::instance()->requestProjectSetting(vid, pid, model);
    }
    // Without an interceptor the callback is never called.
    if (!interceptor)
        return;
    // Only name is set, to the decimal model, so productName yields that number as the first part
    // of the folder name.
    const QJsonObject context{{QStringLiteral("name"), QString::number(model)}};
    interceptor
        ->success([context, callback](const QString& body) {
            respondDeviceJsonSuccess(body, context, false, callback);
        })
        ->fail([callback](const QString& message, int code) {
            QLOG_ERROR_STAT("[云端配置] - requestDeviceJson error:" << message
                                                                    << ", code:" << code);
            report(callback, 1, QStringLiteral("拉取设备请求失败"));
        });
}

// The checks run in order: envelope success, non-empty datas, unchanged md5 (by-device only),
// non-empty data and driverSetting, then a folder name that stays in its base. Each failure
// reports code 1 and writes nothing; on success, device.json is written after any image package.
void CloudConfigHelper::respondDeviceJsonSuccess(const QString& reply, const QJsonObject& context,
                                                 bool byProduct, DeviceJsonCallback callback) {
    const QJsonObject envelope = JsonHelper::Parse(reply).object();
    if (!isSuccess(envelope)) {
        QLOG_ERROR() << "[云端配置] - requestDeviceJson failed:"
                     << envelope.value(QStringLiteral("resp_msg")).toString();
        report(callback, 1, QStringLiteral("获取Json失败"));
        return;
    }
    const QJsonObject datas = objectOf(envelope, QStringLiteral("datas"));
    if (datas.isEmpty()) {
        QLOG_ERROR() << "respondDeviceJsonSuccess failed: datas is empty";
        report(callback, 1, QStringLiteral("datas is empty"));
        return;
    }
    const QString md5 = datas.value(QStringLiteral("md5")).toString();
    const QString name = productName(context);

    // Against whichever device is current, as the page that asks shows that one.
    QString currentMd5;
    // A by-device reply whose md5 equals the current device's stops here with code 0 and no
    // folder; a by-product reply is always stored.
    if (!byProduct && currentProductMd5(&currentMd5) && currentMd5 == md5) {
        QLOG_DEBUG() << "[云端配置] - Device Setting need not update";
        report(callback, 0, QStringLiteral("已经是最新的,无需更新"));
        return;
    }

    QJsonObject output{{QStringLiteral("md5"), md5}};
    const QJsonObject data = objectOf(datas, QStringLiteral("data"));
    if (data.isEmpty()) {
        QLOG_DEBUG() << "[云端配置] - json中data为空";
        report(callback, 1, QStringLiteral("[云端配置] - json中data为空"));
        return;
    }
    // The reply is masked before either log, so the raw body is never written to them.
    const QString maskedReply = QString::fromUtf8(HttpLogMask::maskBody(reply.toUtf8()));
    QLOG_DEBUG() << "requestDeviceJson message:" << maskedReply;
    qDebug().noquote() << "\n===============requestDeviceJson===obj===========\n"
                       << maskedReply << "\n\n";

    const QJsonObject driverSetting = objectOf(data, QStringLiteral("driverSetting"));
    if (driverSetting.isEmpty()) {
        report(callback, 1, QStringLiteral("获取Json失败, driverSetting为空"));
        QLOG_DEBUG() << "[云端配置] - json中pelorin设置(driverSetting)为空";
        return;
    }
    output.insert(QStringLiteral("driverSetting"), driverSetting);

    // Name and device text come from the backend: each is kept to one file-name segment, and
    // the folder must lie directly in its base folder.
    const QString base = byProduct ? kCloudFolder : kCacheFolder;
    // Name "M1" with device "a/b" gives "M1.a_b": slashes, backslashes and control characters
    // become underscores.
    const QString folderName = QStringLiteral("%1.%2").arg(
        fileNameSegment(name),
        fileNameSegment(driverSetting.value(QStringLiteral("device")).toString()));
    const QString baseDir = QDir::cleanPath(dataPath(base));
    const QString folder = QDir::cleanPath(baseDir + QLatin1Char('/') + folderName);
    // Both parts empty give ".", and name "." with an empty device gives "..". Both are refused,
    // as is any name whose cleaned path does not sit directly in baseDir.
    if (folderName == QLatin1String(".") || folderName == QLatin1String("..") ||
        QFileInfo(folder).path() != baseDir) {
        QLOG_ERROR() << "[云端配置] product folder name refused:" << folderName;
        report(callback, 1, QStringLiteral("获取Json失败"));
        return;
    }
    AppHelper::instance()->mkpathInDataDir(base + QLatin1Char('/') + folderName);

    // Missing sections become empty objects or arrays, so every one of these keys is present in
    // the output.
    output.insert(QStringLiteral("deviceTabs"), objectsOf(data, QStringLiteral("deviceTabs")));
    output.insert(QStringLiteral("userSetting"), objectOf(data, QStringLiteral("userSetting")));
    const QJsonObject uiSetting = objectOf(data, QStringLiteral("uiSetting"));
    output.insert(QStringLiteral("uiSetting"), uiSetting);
    const QString zipUrl = uiSetting.value(QStringLiteral("deviceImages")).toString();
    QLOG_DEBUG() << "[云端配置] zipUrl:" << HttpLogMask::maskUrl(zipUrl);
    output.insert(QStringLiteral("uiPages"), objectOf(data, QStringLiteral("uiPages")));
    output.insert(QStringLiteral("others"), objectOf(data, QStringLiteral("others")));
    output.insert(QStringLiteral("identification"),
                  objectsOf(data, QStringLiteral("identification")));
    // The indented JSON is built now and captured by value, so store can run later from the
    // download callback.
    const QByteArray text = QJsonDocument(output).toJson(QJsonDocument::Indented);
    QLOG_INFO() << "[云端配置] zipUrl:" << HttpLogMask::maskUrl(zipUrl);

    // The file is written once its images are in place: the reader takes its md5 for "up to
    // date", so a file without its images would never be repaired.
    auto store = [text, folder, callback]() {
        // The file goes through saveFile, so a failed write leaves the previous device.json
        // untouched.
        const QString path = folder + QStringLiteral("/device.json");
        if (saveFile(path, text)) {
            QLOG_INFO() << "[云端配置] save device.json ok," << path;
            report(callback, 0, QStringLiteral("更新完成"), folder);
        } else {
            QLOG_INFO() << "[云端配置] save device.json fail." << path;
            report(callback, 1, QStringLiteral("[云端配置] save device.json fail."));
        }
    };
    // Without an image package the file is stored at once. Otherwise it is stored only after the
    // package downloads, and a failed download reports code 1 and leaves any earlier device.json
    // in place.
    if (zipUrl.isEmpty()) {
        store();
    } else {
        downloadPackage(zipUrl, folder, [store, callback](bool downloaded) {
            if (downloaded)
                store();
            else
                report(callback, 1, QStringLiteral("下载失败"));
        });
    }
    // This is logged as soon as the download starts, so when there is a package it comes before
    // store has run.
    QLOG_INFO() << "respondDeviceJsonSuccess  download cloudConfig ok";
}
