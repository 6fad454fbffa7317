/*
 * Builds the backend's two update checks and the vendor driver-list request, and picks the newest
 * driver entry for a product. The two checks return their raw interceptor to the caller, who
 * attaches the handlers. The driver request attaches its own handlers, so a successful reply goes
 * through chooseDriver. chooseDriver compares versions with their dots removed and calls the
 * callback once, with either the chosen package or the no-update code. The shared instance is a
 * function-local static.
 */
#include "logic/client/UpgradeClient.h"

#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "logic/client/ServiceSettings.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "orm/http/HttpClient.h"
#include "orm/http/RawHttpInterceptor.h"
#include "util/AppHelper.h"
#include "util/JsonHelper.h"

#include "QsLog.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QVersionNumber>

using namespace HttpRequest;

const char* const UpgradeClient::AppId = "Pelorin-H5-MorvaneTavrel-Destop";
const char* const UpgradeClient::ModelBoundProduct = "Ulvarn_Quarrow_Drobel_AI_Mouse";

namespace {

// Hex without zero padding, in lower case: 0x1EA7 becomes "0x1ea7" and 10 becomes "0xa".
QString hexWithoutFill(int value) {
    return QStringLiteral("0x%1").arg(value, 0, 16);
}

// Removes every dot before parsing, so "1.2.3" becomes the one-segment version 123 and "1.10"
// (110) compares as newer than "1.9" (19).
QVersionNumber dotless(const QString& text) {
    QString digits = text;
    digits.remove(QLatin1Char('.'));
    return QVersionNumber::fromString(digits);
}

/// The current device's model, when there is a device that knows its hardware.
bool currentModel(int* model) {
    // Returns false without writing *model when no device is current or its context has no device
    // object, so the caller must preset the value.
    const ContextPin context = RunEnv::pinCurrentDevice();
    if (!context || !context->device)
        return false;
    *model = context->device->modelCode();
    return true;
}

} // namespace

UpgradeClient::UpgradeClient() : BaseClient(QString(), 0) {}

// Built on the first call and shared by the whole process until exit.
UpgradeClient* UpgradeClient::instance() {
    static UpgradeClient client;
    return &client;
}

RawHttpInterceptor* UpgradeClient::checkUpdate(const QString& appVersion,
                                               const QString& packageType) {
    // The base URL is joined without a separator, so it has to end with a slash.
    const QString url =
        QStringLiteral("%1api-product/versionManagement/mainAppId").arg(AppHelper::apiBaseUrl());
    QLOG_DEBUG() << "checkUpdate. applicationId:" + QLatin1String(AppId) +
                        ", appVersion:" + appVersion + ", packageType:" + packageType;
    HttpClient client(url);
    client.param(QStringLiteral("appId"), QLatin1String(AppId));
    client.param(QStringLiteral("appVersion"), appVersion);
    client.param(QStringLiteral("platform"), QStringLiteral("Windows"));
    client.param(QStringLiteral("packageType"), packageType);
    // The interceptor is taken before the request is sent and handed to the caller, who attaches
    // the success and fail handlers.
    RawHttpInterceptor* interceptor = rawInterceptor(client);
    client.get();
    return interceptor;
}

RawHttpInterceptor* UpgradeClient::checkH5Update(int vid, int pid, int model) {
    const QString url = QStringLiteral("%1api-product/versionManagement/getAppletPackages")
                            .arg(AppHelper::apiBaseUrl());
    // vid and pid go as hex strings (0x1EA7 gives "0x1ea7"), model as a number, and type as the
    // string "0".
    const QJsonObject body{{QStringLiteral("vid"), hexWithoutFill(vid)},
                           {QStringLiteral("pid"), hexWithoutFill(pid)},
                           {QStringLiteral("model"), model},
                           {QStringLiteral("appId"), QLatin1String(AppId)},
                           {QStringLiteral("type"), QStringLiteral("0")}};
    // The same indented JSON text is logged and posted as the body.
    const QString text = QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Indented));
    QLOG_DEBUG() << "UpgradeClient::checkH5Update:" + url + ":" + text;
    HttpClient client(url);
    client.json(text);
    RawHttpInterceptor* interceptor = rawInterceptor(client);
    client.post();
    return interceptor;
}

void UpgradeClient::requestDriverList(const QString& productKey, const QString& currentVersion,
                                      DriverCallback callback) {
    HttpClient client(ServiceSettings::driverListUrl() +
                      QStringLiteral("/goods_drive/getDriveList"));
    client.param(QStringLiteral("limit"), 10000);
    RawHttpInterceptor* interceptor = rawInterceptor(client);
    client.get();
    // Key, version and callback are captured by value, so they stay valid after this method
    // returns.
    interceptor->success([callback, productKey, currentVersion](const QString& body) {
        chooseDriver(body, productKey, currentVersion, callback);
    });
    // On a transport failure the callback gets the transport code and text, with empty package
    // fields.
    interceptor->fail([callback](const QString& text, int code) {
        QLOG_WARN() << "UpgradeClient::requestDriverList failed:" << code << text;
        if (callback)
            callback(code, text, QString(), QString(), QString());
    });
}

void UpgradeClient::chooseDriver(const QString& body, const QString& productKey,
                                 const QString& currentVersion, const DriverCallback& callback) {
    const QJsonObject reply = JsonHelper::Parse(body).object();
    const QJsonValue list = reply.value(QStringLiteral("data"));
    // The installed version is parsed as given, dots kept, so it must already be dotless to match
    // the entries: "123" against an entry "1.2.4" is 123 < 124.
    const QVersionNumber current = QVersionNumber::fromString(currentVersion);
    // A body without a success code and a data array ends as the no-update reply below.
    if (reply.value(QStringLiteral("resp_code")).toInt() == 0 && list.isArray()) {
        int model = 0;
        // Model filtering applies only to ModelBoundProduct and only when a current device gives
        // its model; otherwise the pattern is built but never used.
        const bool modelBound =
            productKey == QLatin1String(ModelBoundProduct) && currentModel(&model);
        // The model number with any one character on each side: model 3 gives ".3.", which matches
        // a Desc such as "M_3_X".
        const QRegularExpression modelPattern(QStringLiteral(".%1.").arg(model));
        // best starts at the installed version, so only strictly newer entries are kept; of equal
        // versions, the first one seen wins.
        QVersionNumber best = current;
        QJsonObject chosen;
        for (const QJsonValue& item : list.toArray()) {
            if (!item.isObject())
                continue;
            const QJsonObject entry = item.toObject();
            const QString desc = entry.value(QStringLiteral("Desc")).toString();
            // Case-sensitive substring test: the key may appear anywhere in Desc.
            if (!desc.contains(productKey))
                continue;
            if (modelBound) {
                if (!modelPattern.match(desc).hasMatch()) {
                    QLOG_DEBUG() << desc + "  ,not match,model " + QString::number(model);
                    continue;
                }
                QLOG_DEBUG() << desc + "  match,model " + QString::number(model);
            }
            const QVersionNumber version =
                dotless(entry.value(QStringLiteral("VersionCode")).toString());
            QLOG_DEBUG() << "checkUpdate_ulvarn: prodDesc:" + productKey +
                                "  ,serVersion : " + version.toString() + ",currentVersion " +
                                current.toString();
            // Example: with current 120 and entries 121, 125 and 123, best ends at 125 and chosen
            // is that entry.
            if (version > best) {
                best = version;
                chosen = entry;
            }
        }
        // best only moves together with chosen, so chosen is filled whenever this holds.
        if (best > current) {
            const QString tail = QStringLiteral(" prodDesc:") + productKey +
                                 "  ,webLastVersion : " + best.toString() + ",currentVersion " +
                                 current.toString();
            QLOG_DEBUG() << "checkUpdate_ulvarn:Find new upgrade packages." + tail;
            qDebug().noquote() << "checkUpdate_ulvarn: Find new upgrade packages." + tail;
            // Code 0 with the chosen entry's VersionCode as written (dots kept), its DownloadURL
            // and its HashCode.
            if (callback)
                callback(0, QStringLiteral("新版本"),
                         chosen.value(QStringLiteral("VersionCode")).toString(),
                         chosen.value(QStringLiteral("DownloadURL")).toString(),
                         chosen.value(QStringLiteral("HashCode")).toString());
            return;
        }
    }
    // Reached when the reply is not a success list or no entry is newer: code 1 and empty package
    // fields.
    if (callback)
        callback(1, QStringLiteral("无新版本"), QString(), QString(), QString());
}
