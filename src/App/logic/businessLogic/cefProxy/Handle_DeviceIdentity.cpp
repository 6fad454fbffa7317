// What identifies the current device (serial, model, status code, battery) and its device token,
// logging the device in to the backend when the context holds none yet.
#include "Handle_Device.h"

#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/DeviceIdentification.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "util/AppHelper.h"
#include "util/UpgradeHelper.h"

#include "QsLog.h"

#include <QDateTime>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {
// Success text shared by serialNum, multiCodeQuery and deviceToken.
const QString kGot = QStringLiteral("成功获取");

// Gives "0x" plus at least four lowercase hex digits, zero-padded on the left: 418 becomes
// "0x01a2" and 70000 becomes "0x11170", because the width is a minimum and longer values are not
// cut.
QString hexId(int id) {
    return QStringLiteral("0x%1").arg(id, 4, 16, QLatin1Char('0'));
}

// The reply with every "deviceToken" value blanked, for the log.
QJsonObject withoutToken(QJsonObject object) {
    // The object is taken by value, so the caller's reply is left as it was. Nested objects are
    // masked through recursion, but arrays are not entered, so a "deviceToken" inside an array
    // would reach the log as it is.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == QLatin1String("deviceToken"))
            it.value() = QStringLiteral("***");
        else if (it.value().isObject())
            it.value() = withoutToken(it.value().toObject());
    }
    return object;
}
} // namespace

// Reports of fewer than five bytes give an empty code. Otherwise the covered bytes start at offset
// 4 and are returned as lowercase hex, two characters per byte.
QString Handle_Device::multiCode(const QByteArray& report) {
    if (report.size() < 5)
        return QString();
    // Byte 2 is read as signed and reduced by 2. For example 0x08 gives 6 bytes (offsets 4 to 9,
    // so 12 hex characters), while 0x00, 0x01 and any byte of 0x80 or above give a negative
    // length.
    const int length = static_cast<signed char>(report.at(2)) - 2;
    QByteArray covered;
    if (length >= 0) {
        // A length past the end of the report only yields fewer bytes, since mid stops at the end.
        covered = report.mid(4, length);
    } else {
        // With a negative length, the bytes run up to the first zero byte after offset 3, or to
        // the end when there is none.
        const int zero = report.indexOf('\0', 4);
        covered = report.mid(4, zero < 0 ? -1 : zero - 4);
    }
    return QString::fromLatin1(covered.toHex());
}

// A missing device gives an empty serial and product and model 0. "sign" is the current epoch time
// in milliseconds as decimal text, so no two bodies are alike.
QByteArray Handle_Device::deviceLoginBody(const DeviceContext& context) {
    const DeviceHardwareInfo* device = context.device;
    QJsonObject body{
        {QStringLiteral("sn"), device ? device->serial() : QString()},
        {QStringLiteral("model"), device ? device->modelCode() : 0},
        // The backend knows no other platform value.
        {QStringLiteral("platform"), QStringLiteral("Windows")},
        {QStringLiteral("product"), device ? device->name : QString()},
        {QStringLiteral("version"), UpgradeHelper::instance()->currentVersion()},
        {QStringLiteral("sign"), QString::number(QDateTime::currentMSecsSinceEpoch())},
    };
    const DeviceIdentification* ident = context.deviceIdent;
    // A null identification takes the USB branch and sends "0x0000" for both vid and pid.
    if (ident && ident->isBluetooth()) {
        body.insert(QStringLiteral("uuid"), ident->uuid);
        body.insert(QStringLiteral("bleMac"), device ? device->bleDevice.getAddress() : QString());
    } else {
        body.insert(QStringLiteral("vid"), hexId(ident ? ident->vid : 0));
        body.insert(QStringLiteral("pid"), hexId(ident ? ident->pid : 0));
    }
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Blocks the calling thread in a local event loop until the reply finishes or the timeout aborts
// it. Any network error, abort included, as well as an unparsable reply or one without
// datas.deviceToken, gives an empty string.
QString Handle_Device::loginDevice(const DeviceContext& context) {
    QLOG_DEBUG() << "设备登录";
    QNetworkRequest request(
        QUrl(AppHelper::apiBaseUrl() + QStringLiteral("api-product/device/loginForDevice")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Made for this request on this worker thread; the reply goes with it on return.
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.post(request, deviceLoginBody(context));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Parenting the timer to the reply keeps it from firing once the reply is gone. Abort makes
    // the reply emit finished, which ends the loop with an error.
    QTimer::singleShot(DeviceLoginTimeoutMs, reply, &QNetworkReply::abort);
    // Without this check, a reply that finished before the connect would leave the loop waiting
    // for a signal that never comes.
    if (!reply->isFinished())
        loop.exec();
    if (reply->error() != QNetworkReply::NoError) {
        QLOG_DEBUG() << reply->errorString();
        return QString();
    }
    // Broken JSON parses to an empty object, so the token read below is empty.
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    const QJsonObject datas = answer.value(QStringLiteral("datas")).toObject();
    QLOG_DEBUG() << "datas : "
                 << QString::fromUtf8(
                        QJsonDocument(withoutToken(answer)).toJson(QJsonDocument::Compact));
    return datas.value(QStringLiteral("deviceToken")).toString();
}

// Every outcome is a success. Without a context or device the answer carries "", 0 and 0.
RestfulResult Handle_Device::serialNum(const Params*) {
    RestfulResult result(QStringLiteral("device/serialNum"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    const DeviceContext* context = pinned.get();
    QString serial;
    int model = 0;
    int firmware = 0;
    if (context && context->device) {
        serial = context->device->serial();
        model = context->device->modelCode();
        firmware = context->device->firmware();
    }
    result.success(kGot, QJsonObject{{QStringLiteral("serialNum"), serial},
                                     {QStringLiteral("model"), model},
                                     {QStringLiteral("firmwareVer"), firmware}});
    return result;
}

RestfulResult Handle_Device::multiCodeQuery(const Params*) {
    RestfulResult result(QStringLiteral("device/MultiCode"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    const DeviceContext* context = pinned.get();
    const QString code =
        context && context->device ? multiCode(context->device->lastStatusReport()) : QString();
    result.success(kGot, QJsonObject{{QStringLiteral("MultiCode"), code}});
    return result;
}

// With no context the answer has no data. A missing device reports -1. The data is JSON text with
// the number as a string, for example {"batteryValue":"57"}.
RestfulResult Handle_Device::batteryValue(const Params*) {
    RestfulResult result(QStringLiteral("device/getBatteryValue"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    const DeviceContext* context = pinned.get();
    if (!context) {
        result.success(QStringLiteral("执行成功"));
        return result;
    }
    const int battery = context->device ? context->device->currentStatus().battery : -1;
    const QJsonObject object{{QStringLiteral("batteryValue"), QString::number(battery)}};
    result.success(QStringLiteral("执行成功"),
                   QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    return result;
}

// A context without a device gives an empty token, still as a success. The fallback login waits up
// to DeviceLoginTimeoutMs, and since its result is not kept, every call made while the context's
// token is empty logs in again.
RestfulResult Handle_Device::deviceToken(const Params*) {
    RestfulResult result(QStringLiteral("device/deviceToken"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    const DeviceContext* context = pinned.get();
    QString token;
    if (context) {
        token = context->token();
        if (token.isEmpty()) {
            // The token is empty here: the line never carries one.
            QLOG_DEBUG() << "get token: ";
            // Not stored: the device login of the connection sets the context's token.
            token = loginDevice(*context);
        }
    }
    result.success(kGot, QJsonObject{{QStringLiteral("deviceToken"), token}});
    return result;
}
