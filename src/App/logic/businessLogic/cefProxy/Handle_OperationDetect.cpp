// The health checks behind one-key detection and the status list.
#include "Handle_OperationDetect.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/DeviceIdentification.h"
#include "device/ProductInfo.h"
#include "device/mouse/common/MouseDevice.h"
#include "logic/businessLogic/NetworkMonitor.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "systems/OsHelper.h"
#include "systems/OsHelperWin.h"
#include "util/AppHelper.h"

#include <QAudioDeviceInfo>
#include <QDateTime>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QReadLocker>
#include <QTimer>
#include <QUrl>

namespace {
using Handle_OperationDetect::StatusMap;

// A function-local static, so the lock exists on first use whatever the order of static
// initialisation; it guards only the installed probes.
QMutex& probesLock() {
    static QMutex lock;
    return lock;
}

// The probes set by setDetectProbes, read and written only under probesLock; a part left empty
// stands for the machine's own probe.
Handle_OperationDetect::DetectProbes& installedProbes() {
    static Handle_OperationDetect::DetectProbes probes;
    return probes;
}

// On Linux the microphone is the default input device.
int machineInputState() {
    // Gives 6 without a default input device, 5 when the device does not support its own preferred
    // format, else 0; these match errorText's "no microphone" and "microphone disabled" codes.
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultInputDevice();
    if (device.isNull()) {
        return 6;
    }
    QLOG_DEBUG() << device.deviceName();
    return device.isFormatSupported(device.preferredFormat()) ? 0 : 5;
}

// The installed probes with the machine's in every empty place.
Handle_OperationDetect::DetectProbes probes() {
    // The installed set is copied under the lock and the lock is released before any probe runs,
    // so a slow probe never blocks setDetectProbes, and a replacement made during a check only
    // affects later calls.
    Handle_OperationDetect::DetectProbes p;
    {
        QMutexLocker locker(&probesLock());
        p = installedProbes();
    }
    // Defaults go into the copy only: the installed parts stay empty, so a later setDetectProbes
    // sees exactly what the tests set.
    if (!p.online)
        p.online = [] { return NetworkMonitor::isOnline(); };
    if (!p.appServerRoot)
        p.appServerRoot = [] { return AppHelper::apiBaseUrl(); };
    if (!p.transferServerRoot)
        p.transferServerRoot = [] { return AppHelper::transferBaseUrl(); };
    if (!p.audioServiceRunning)
        p.audioServiceRunning = [] { return OsHelper::instance()->isAudioServiceRunning(); };
    if (!p.microphonePermitted)
        p.microphonePermitted = [] { return OsHelper::instance()->CheckMicrophonePermission(); };
    if (!p.microphoneMuted)
        p.microphoneMuted = [] { return OsHelper::instance()->IsMicrophoneMuted(); };
    if (!p.defaultInputState)
        p.defaultInputState = machineInputState;
    if (!p.autoStart)
        p.autoStart = [] { return OsHelper::instance()->isAutoStart(); };
    return p;
}

QString ui(const char* key, const char* defaultText) {
    return LangHelper::getUIString(QString::fromUtf8(key), QString::fromUtf8(defaultText));
}

// A null map makes this a no-op, so a check can run silently. The map is keyed by text, so two
// items with the same text keep only the last flag.
void add(StatusMap* items, const QString& text, bool flag) {
    if (items) {
        items->insert(text, flag);
    }
}

// Without a device the checks run as for one that is neither raw-data nor Bluetooth.
// The identification entry belongs to the factory and lives for the run; only the context
// that names it may go, so it is read through a pin.
const DeviceIdentification* currentIdent() {
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    return pinned ? pinned->deviceIdent : nullptr;
}

// True only when there is a current device whose identification is raw-data; without a device the
// microphone is checked.
bool skipsMicrophone() {
    const DeviceIdentification* ident = currentIdent();
    return ident && ident->rawdata;
}

QString compactText(const QJsonDocument& document) {
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

// The body is read only when the request succeeded; the Date header is read either way.
struct ServerReply {
    bool failed = false;
    QString errorText;
    QByteArray dateHeader;
    QByteArray body;
};

// A plain GET, aborted after 5000 ms; the manager and loop end with the call.
ServerReply fetch(const QString& url) {
    // The manager, loop and reply live on this thread, and the local event loop delivers the
    // reply, so the call blocks for at most about 5000 ms.
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The timer is bound to the reply, so it dies with it; an abort ends the reply with an error,
    // which quits the loop and marks the result failed.
    QTimer::singleShot(5000, reply, [reply] { reply->abort(); });
    // A reply that has already finished would never emit finished again, and exec would then wait
    // for the timeout.
    if (!reply->isFinished()) {
        loop.exec();
    }
    ServerReply result;
    result.failed = reply->error() != QNetworkReply::NoError;
    result.errorText = reply->errorString();
    result.dateHeader = reply->rawHeader("Date");
    if (!result.failed) {
        result.body = reply->readAll();
    }
    reply->deleteLater();
    return result;
}

// The reply's date against the local clock; false (with code and item) when it fails.
bool dateAccepted(const ServerReply& reply, int badDateCode, int& category, int& code,
                  StatusMap* items) {
    // A missing Date header gives an empty string, which does not parse, and so takes the
    // badDateCode branch.
    QDateTime date =
        QDateTime::fromString(QString::fromLatin1(reply.dateHeader).trimmed(), Qt::RFC2822Date);
    // The caller chooses the code for an unreadable date: the app server check passes 2 (server
    // error), the transfer check -1 (unknown).
    if (!date.isValid()) {
        category = 2;
        code = badDateCode;
        add(items, Handle_OperationDetect::errorText(code), false);
        QLOG_DEBUG() << "Invalid QDateTime format!";
        return false;
    }
    // Either direction counts: a server 125 s ahead or 125 s behind both give delta 125 > 120 and
    // code 3, while 120 s still passes.
    const qint64 delta = qAbs(date.secsTo(QDateTime::currentDateTime()));
    if (delta > 120) {
        category = 2;
        code = 3;
        QLOG_DEBUG() << "服务器时间与本地电脑时间不一致!";
        add(items, Handle_OperationDetect::errorText(code), false);
        return false;
    }
    add(items, ui("local_time_scss", "服务器时间验证成功"), true);
    return true;
}
} // namespace

// Parts left empty fall back to the machine's probes at each call, through probes().
void Handle_OperationDetect::setDetectProbes(DetectProbes newProbes) {
    QMutexLocker locker(&probesLock());
    installedProbes() = std::move(newProbes);
}

// Code 10 looks its text up with the transfer server's host as the key, so it calls probes() and
// takes probesLock; errorText must not run while that lock is held.
QString Handle_OperationDetect::errorText(int code) {
    switch (code) {
    case -1:
        return ui("un_known_err", "未知错误");
    case 1:
        return ui("net_err", "网络错误");
    case 2:
        return ui("svr_err", "服务器错误");
    case 3:
        return ui("local_time_err", "本地时间错误");
    case 4:
        return ui("mic_no_voice", "麦克风禁音");
    case 5:
        return ui("mic_disable", "麦克风禁用");
    case 6:
        return ui("mic_no_found", "未找到麦克风");
    case 7:
        return ui("mic_limit", "无麦克风权限");
    case 8:
        return ui("svr_close", "音频服务关闭");
    case 10: {
        const QString host = QUrl(probes().transferServerRoot()).host();
        return LangHelper::getUIString(host, QStringLiteral("接口服务访问失败"));
    }
    default:
        return QString();
    }
}

// The order is audio service, permission, then (except for Bluetooth devices) input state and
// mute. Without a map it returns at the first failure. With a map it carries on and records each
// failure, so category and code end on the last one, and only a missing input device makes it
// return false.
bool Handle_OperationDetect::checkMicrophone(int& category, int& code, StatusMap* items) {
    const DetectProbes p = probes();
    if (p.audioServiceRunning()) {
        add(items, ui("svr_open", "音频服务已开启"), true);
    } else {
        category = 1;
        code = 8;
        if (!items)
            return false;
        add(items, ui("svr_close", "音频服务关闭"), false);
    }
    if (p.microphonePermitted()) {
        add(items, ui("mic_enable", "麦克风已开启"), true);
    } else {
        category = 1;
        code = 7;
        if (!items)
            return false;
        add(items, ui("mic_limit", "无麦克风权限"), false);
    }
    const DeviceIdentification* ident = currentIdent();
    // A Bluetooth current device passes once the service and the permission are checked; the
    // default input device and the mute state are not consulted.
    if (ident && ident->isBluetooth()) {
        return true;
    }
    const int state = p.defaultInputState();
    // A missing input device ends the check at once even when a map is given, and it adds no item,
    // so the status list shows no line for it.
    if (state == 6) {
        category = 1;
        code = 6;
        return false;
    }
    if (state == 5) {
        category = 1;
        code = 5;
        if (!items)
            return false;
        add(items, ui("mic_disable", "麦克风禁用"), false);
    }
    if (p.microphoneMuted()) {
        category = 1;
        code = 4;
        if (!items)
            return false;
        add(items, ui("mic_no_voice", "麦克风禁音"), false);
    }
    return true;
}

// Offline gives code 1 and skips both servers. Otherwise the app server is asked first and the
// transfer server only if the app server passed.
bool Handle_OperationDetect::checkNetwrok(int& category, int& code, StatusMap* items) {
    if (!probes().online()) {
        category = 2;
        code = 1;
        add(items, errorText(1), false);
        return false;
    }
    add(items, ui("in_net", "接入网络"), true);
    QLOG_DEBUG() << "client ping  baidu or google ok!";
    QLOG_INFO() << "client ping  baidu or google ok!";
    bool result = checkAppServerNetwrok(category, code, items);
    if (result) {
        result = checkTranferOmbryChatServerNetwrok(category, code, items);
    }
    QLOG_DEBUG() << "一键检测已完成!";
    return result;
}

bool Handle_OperationDetect::checkAppServerNetwrok(int& category, int& code, StatusMap* items) {
    // The path is appended to the root as it stands, so the root supplies any separating slash.
    const QString url = probes().appServerRoot() + "api-product/ipBlack/getClientIpAddress";
    QLOG_DEBUG() << url << "is started.";
    category = 2;
    code = 2;
    const ServerReply reply = fetch(url);
    // A network error or the 5000 ms abort gives code -1 (unknown), not 1, which only means the
    // machine is offline.
    if (reply.failed) {
        category = 2;
        code = -1;
        add(items, errorText(-1), false);
        QLOG_DEBUG() << "checkAppServerNetwrok error:" << reply.errorText;
        return false;
    }
    QLOG_DEBUG() << url << "is available.";
    if (!dateAccepted(reply, 2, category, code, items)) {
        return false;
    }
    const QJsonObject object = QJsonDocument::fromJson(reply.body).object();
    const QJsonValue rc = object.value(QStringLiteral("rc"));
    const QJsonValue data = object.value(QStringLiteral("data"));
    QHostAddress address;
    if (rc.isString() && rc.toString() == QLatin1String("0") && data.isString() &&
        address.setAddress(data.toString())) {
        QLOG_DEBUG() << "checkAppServerNetwrok ok ,rc: " << rc.toString()
                     << " ,ip: " << data.toString();
        QLOG_INFO() << "checkAppServerNetwrok ok ,rc: " << rc.toString()
                    << " ,ip: " << data.toString();
        return true;
    }
    category = 2;
    code = 2;
    add(items, errorText(2), false);
    QLOG_DEBUG() << "checkAppServerNetwrok error:" << errorText(2);
    return false;
}

bool Handle_OperationDetect::checkTranferOmbryChatServerNetwrok(int& category, int& code,
                                                                StatusMap* items) {
    const QString url = probes().transferServerRoot() + "translate/heartbeatDetection";
    QLOG_DEBUG() << url << "is started.";
    category = 2;
    code = 10;
    const ServerReply reply = fetch(url);
    if (reply.failed) {
        category = 2;
        code = -1;
        add(items, errorText(-1), false);
        QLOG_DEBUG() << "checkTranferOmbryChatServerNetwrok error:" << reply.errorText;
        return false;
    }
    QLOG_DEBUG() << url << "is available.";
    // An unreadable Date header here gives code -1 rather than the server code 2 used for the app
    // server.
    if (!dateAccepted(reply, -1, category, code, items)) {
        return false;
    }
    // Only a string resp_code of "0" passes; a number 0 or a missing key gives code 10.
    const QJsonValue rc =
        QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("resp_code"));
    if (rc.isString() && rc.toString() == QLatin1String("0")) {
        QLOG_DEBUG() << "checkTranferOmbryChatServerNetwrok ok ,rc: " << rc.toString();
        QLOG_INFO() << "checkTranferOmbryChatServerNetwrok ok ,rc: " << rc.toString();
        return true;
    }
    category = 2;
    code = 10;
    add(items, errorText(10), false);
    QLOG_DEBUG() << "checkTranferOmbryChatServerNetwrok error";
    return false;
}

// The microphone is checked (unless the device is raw-data), then the network. Each outcome is
// reported through success(); a failure travels in the data, for example offline gives
// {"deviceCode":2,"deviceError":1,"desc":<text of code 1>}.
RestfulResult Handle_OperationDetect::oneKeyDetect(Params*) {
    QLOG_DEBUG() << "一键检测 - 开始";
    RestfulResult result(QStringLiteral("operation/oneKeyDetect"));
    int category = -1;
    int code = -1;
    auto failure = [&]() {
        return compactText(QJsonDocument(QJsonObject{
            {"deviceCode", category}, {"deviceError", code}, {"desc", errorText(code)}}));
    };
    // No map is passed, so each check stops at its first failure and category and code name that
    // failure.
    if (!skipsMicrophone() && !checkMicrophone(category, code)) {
        result.success(QStringLiteral("麦克风错误"), failure());
        return result;
    }
    if (checkNetwrok(category, code)) {
        QLOG_DEBUG() << "一键检测 - 完成";
        result.success(QStringLiteral("一键检测完成"), QString());
        return result;
    }
    const QString data = failure();
    QLOG_DEBUG() << "checkNetwrok result:" << data;
    result.success(QStringLiteral("网络错误"), data);
    return result;
}

// The timestamp is the local time when the item is added, in "yyyy-MM-dd hh:mm:ss" form.
void Handle_OperationDetect::appendStatusItem(QJsonArray& list, const QString& text, bool status) {
    list.append(QJsonObject{
        {"timestamp", QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
        {"item", text},
        {"status", status}});
}

// The items follow a fixed order: program path, auto start, the device's detection steps, DPI for
// a mouse, battery, then the check items and the overall connection result. Without a current
// device the list stops after a "no device" item, and no check runs.
void Handle_OperationDetect::collectStatusList(QJsonArray& list) {
    appendStatusItem(list,
                     QStringLiteral("%1: %2").arg(ui("program_path", "程序路径"),
                                                  AppHelper::instance()->GetAppDataPath()),
                     true);
    const bool autoStart = probes().autoStart();
    const QString startText =
        autoStart ? ui("auto_start", "开机启动") : ui("no_auto_start", "开机不启动");
    appendStatusItem(list, QStringLiteral("%1: %2").arg(ui("i18n_programStr", "程序"), startText),
                     autoStart);
    // The pin keeps the context alive for the whole listing, including its logic object and
    // product info.
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    DeviceContext* context = pinned.get();
    if (!context) {
        appendStatusItem(list, ui("no_device", "未找到设备"), false);
        return;
    }
    const DeviceHardwareInfo* hardware = context->device;
    // The current device's own steps: another device's would mix two devices in one list.
    const QList<DeviceMessage> steps =
        hardware ? RunEnv::deviceMessagesOf(hardware->key) : QList<DeviceMessage>();
    // Steps 0 to 3 get fixed texts built from the current hardware; any other step uses its own
    // stored text. Step 0 prints the ids as four hex digits: productId 0x1a gives "pid = 0x001a".
    for (const DeviceMessage& step : steps) {
        QString text;
        switch (step.step) {
        case 0:
            text = QStringLiteral("%1 pid = 0x%2, vid = 0x%3")
                       .arg(ui("first_check_dev", "初步检测到设备"))
                       .arg(hardware->productId, 4, 16, QLatin1Char('0'))
                       .arg(hardware->vendorId, 4, 16, QLatin1Char('0'));
            break;
        case 1:
            text = ui("device_on_reply", "设备收到刷新回应");
            break;
        case 2:
            text = ui("reply_value_valid", "设备回应值有效");
            break;
        case 3: {
            QString product;
            if (context->productInfo) {
                // The product name is read under ProductInfo's read lock.
                QReadLocker lock(&ProductInfo::dataLock());
                product = context->productInfo->name;
            }
            text = QStringLiteral("%1 : %2, model : %3")
                       .arg(ui("model_match", "设备匹配上产品"), product)
                       .arg(hardware->modelCode());
            break;
        }
        default:
            text = step.text;
            break;
        }
        appendStatusItem(list, text, step.flag);
    }
    if (context->deviceType == 1) {
        // A DPI line appears only for deviceType 1 whose logic object really is a MouseDevice;
        // otherwise it is skipped without a line.
        if (auto* mouse = dynamic_cast<MouseDevice*>(context->logic)) {
            appendStatusItem(list, QStringLiteral("DPI: %1").arg(mouse->currentDpi()), true);
        }
    }
    // Without hardware the battery line shows -1.
    const int battery = hardware ? hardware->currentStatus().battery : -1;
    appendStatusItem(list, QStringLiteral("%1: %2").arg(ui("battery", "电量")).arg(battery), true);

    // The map is ordered by text, so the check items come out in key order, not in the order the
    // checks ran.
    StatusMap items;
    int category = -1;
    int code = -1;
    if (!skipsMicrophone()) {
        checkMicrophone(category, code, &items);
    }
    // The connection result reflects only the network checks; microphone failures appear only as
    // items.
    const bool connected = checkNetwrok(category, code, &items);
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        appendStatusItem(list, it.key(), it.value());
    }
    if (connected) {
        appendStatusItem(list, ui("connect_succ", "连接成功"), true);
    } else {
        appendStatusItem(list, ui("connect_fail", "连接失败"), false);
    }
}

// Always reports success, with the list as a compact JSON array in the data.
RestfulResult Handle_OperationDetect::checkStatusList(Params*) {
    RestfulResult result(QStringLiteral("operation/checkStatusList"));
    QJsonArray list;
    collectStatusList(list);
    result.success(QStringLiteral("成功获取"), compactText(QJsonDocument(list)));
    return result;
}
