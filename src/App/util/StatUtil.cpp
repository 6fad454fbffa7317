/*
 * Turns statistics events into page scripts and queues them to a view's runJs slot. Each event
 * subclass writes its JSON object text from pieces. text makes an escaped string member through
 * QJsonDocument and number makes a numeric one. commonText adds the eight device members, and each
 * subclass appends its own fields, ending with the one flagged last. sendEvent fills the device
 * members from a pinned device context and the current time, asks script for the page call and
 * posts it to the view's thread. The typed send helpers fill a FunctionEvent or UsageEvent and go
 * through sendEvent.
 */
#include "util/StatUtil.h"

#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "util/PageScripts.h"
#include "util/UpgradeHelper.h"

#include "QsLog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMetaObject>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QSysInfo>

namespace {
// Used for the event time and for a function's start and end, so all three read alike.
const QString timeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
}

// JSON members: the page call inserts the object unquoted and accepts only a JSON object.
QString StatUtil::StatEvent::text(const char* name, const QString& value, bool last) {
    // Serialising a one-member object lets QJsonDocument escape quotes, backslashes and control
    // characters. Stripping the braces leaves the member: name a with value b gives {"a":"b"},
    // size 9, and mid(1, 7) yields "a":"b".
    const QString member = QString::fromUtf8(
        QJsonDocument(QJsonObject{{QLatin1String(name), value}}).toJson(QJsonDocument::Compact));
    return member.mid(1, member.size() - 2) + (last ? QLatin1String("") : QLatin1String(", "));
}

// The name is written without escaping, so it must already be JSON-safe. A value of -5 gives
// "name":-5.
QString StatUtil::StatEvent::number(const char* name, qint64 value, bool last) {
    return QLatin1Char('"') + QLatin1String(name) + QLatin1String("\":") + QString::number(value) +
           (last ? QLatin1String("") : QLatin1String(", "));
}

// Every piece ends with ", ", so each subclass must follow it with at least one member flagged
// last to close the object properly.
QString StatUtil::StatEvent::commonText() const {
    return text("ombry_data_devicesn", deviceSn) + text("ombry_data_time", time) +
           text("ombry_data_userid", userId) + text("ombry_stat_model", model) +
           text("ombry_stat_devicetype", deviceType) + text("ombry_stat_apptype", appType) +
           text("ombry_stat_productcode", productCode) +
           text("ombry_stat_productname", productName);
}

// The system texts and the version are read once, at construction. osDataWith holds the pointer
// size in bits, 32 or 64.
StatUtil::LoginEvent::LoginEvent()
    : StatEvent(QStringLiteral("ombry_event_login")), os(QSysInfo::prettyProductName()),
      osDataWith(QString::number(QSysInfo::WordSize)), cpuArch(QSysInfo::currentCpuArchitecture()),
      version(UpgradeHelper::instance()->currentVersion()), location(RunEnv::location),
      ip(RunEnv::ip) {}

// remark closes the object. loginType and remark stay empty unless the caller sets them.
QString StatUtil::LoginEvent::toObjectText() {
    return QLatin1String("{ ") + commonText() + text("ombry_event_name", eventName) +
           text("ombry_stat_logintype", loginType) + text("ombry_stat_os", os) +
           text("ombry_stat_os_datawith", osDataWith) + text("ombry_stat_cpuarch", cpuArch) +
           text("ombry_stat_version", version) + text("ombry_data_location", location) +
           text("ombry_data_ip", ip) + text("ombry_data_remark", remark, true) + QLatin1Char('}');
}

StatUtil::ErrorEvent::ErrorEvent() : StatEvent(QStringLiteral("ombry_event_error")) {}

// No member of this event is filled by its constructor or by sendEvent beyond the common ones. ip
// closes the object.
QString StatUtil::ErrorEvent::toObjectText() {
    return QLatin1String("{ ") + commonText() + text("ombry_event_name", eventName) +
           text("ombry_stat_version", version) + text("ombry_stat_os", os) +
           text("ombry_stat_remark", remark) + text("ombry_stat_errorcode", errorCode) +
           text("ombry_stat_errormessage", errorMessage) + text("ombry_stat_errortype", errorType) +
           text("ombry_data_location", location) + text("ombry_data_ip", ip, true) +
           QLatin1Char('}');
}

StatUtil::FunctionEvent::FunctionEvent() : StatEvent(QStringLiteral("ombry_event_function")) {}

// duration is the only numeric member here.
QString StatUtil::FunctionEvent::toObjectText() {
    return QLatin1String("{ ") + commonText() + text("ombry_event_name", eventName) +
           text("ombry_stat_function", function) + text("ombry_data_start", start) +
           text("ombry_data_end", end) + number("ombry_data_duration", duration) +
           text("ombry_data_context", context) + text("ombry_data_location", location) +
           text("ombry_data_ip", ip, true) + QLatin1Char('}');
}

StatUtil::UsageEvent::UsageEvent() : StatEvent(QStringLiteral("ombry_event_usage")) {}

// usage is written as a number, and function closes the object.
QString StatUtil::UsageEvent::toObjectText() {
    return QLatin1String("{ ") + commonText() + text("ombry_event_name", eventName) +
           text("ombry_stat_interfacetype", interfaceType) +
           text("ombry_stat_usagetype", usageType) + text("ombry_stat_option", option) +
           number("ombry_data_usage", usage) + text("ombry_data_unit", unit) +
           text("ombry_data_ip", ip) + text("ombry_data_location", location) +
           text("ombry_stat_interface_appid", appId) + text("ombry_stat_function", function, true) +
           QLatin1Char('}');
}

QString StatUtil::escape(const QString& value) {
    return PageScripts::escape(value);
}

// Calls the event's own toObjectText, so the text reflects the members as sendEvent left them.
QString StatUtil::script(StatEvent& event) {
    return PageScripts::sendStatEvent(event.eventName, event.toObjectText());
}

void StatUtil::sendEvent(StatEvent& event, DeviceContext* device, QObject* view) {
    // An explicit view wins; otherwise the shared device view is used, which reads null once that
    // widget is gone.
    QPointer<QObject> target = view ? QPointer<QObject>(view) : RunEnv::deviceView;
    if (!target) {
        QLOG_DEBUG() << "Failed to send stat event - Widget is nullptr";
        return;
    }
    // Events come from any thread: the device is held by a pin while it is read, and its
    // reported fields go through the hardware record's lock.
    const ContextPin pinned = device ? RunEnv::pin(device) : RunEnv::pinCurrentDevice();
    // From here on, device is the pinned context, also when the caller passed one in.
    device = pinned.get();
    if (!device) {
        QLOG_DEBUG() << "Failed to send stat event - device is nullptr";
        return;
    }
    // Without a device object, the serial and model keep whatever values the event already had.
    if (device->device) {
        event.deviceSn = device->device->serial();
        event.model = QString::number(device->device->modelCode());
    }
    // 0 maps to pointer, 1 to mouse, and any other value, negatives included, to other.
    event.deviceType = device->deviceType == 0   ? QStringLiteral("pointer")
                       : device->deviceType == 1 ? QStringLiteral("mouse")
                                                 : QStringLiteral("other");
    if (device->productInfo) {
        QReadLocker lock(&ProductInfo::dataLock());
        event.productCode = device->productInfo->name;
        event.productName = device->productInfo->displayName;
    }
    event.appType = QStringLiteral("pelorin");
    event.time = QDateTime::currentDateTime().toString(timeFormat);
    // userId is always sent empty.
    event.userId.clear();

    const QString text = script(event);
    // An empty script means no page call could be built, so the event is dropped with an error
    // log.
    if (text.isEmpty()) {
        QLOG_ERROR() << "Failed to send stat event - not a JSON object:" << event.eventName;
        return;
    }
    QLOG_DEBUG() << "Run Script - " << text;
    // The page lives on the GUI thread; events come from any thread that reports an error.
    if (!QMetaObject::invokeMethod(target, "runJs", Qt::QueuedConnection, Q_ARG(QString, text))) {
        // invokeMethod reports false when the target has no invokable runJs taking a QString. On
        // success the call itself runs later on the target's thread.
        QLOG_WARN() << "Failed to send stat event - the view cannot run scripts";
    }
}

void StatUtil::sendFunctionEvent(int functionKind, const QDateTime& start, const QDateTime& end,
                                 DeviceContext* device, QObject* view) {
    // Unknown kinds reach the event under the fallback name.
    sendFunctionEvent(featureName(functionKind), start, end, device, view);
}

void StatUtil::sendFunctionEvent(const QString& functionName, const QDateTime& start,
                                 const QDateTime& end, DeviceContext* device, QObject* view) {
    FunctionEvent event;
    event.function = functionName;
    // An invalid time leaves its text empty and forces duration to 0. With both times valid,
    // 10:00:00 to 10:01:30 gives 90, and an end before the start gives a negative value.
    if (start.isValid())
        event.start = start.toString(timeFormat);
    if (end.isValid())
        event.end = end.toString(timeFormat);
    event.duration = start.isValid() && end.isValid() ? start.secsTo(end) : 0;
    // Read from the run environment at send time.
    event.location = RunEnv::location;
    event.ip = RunEnv::ip;
    sendEvent(event, device, view);
}

void StatUtil::sendUsageEvent(const QString& interfaceType, const QString& usageType, int usage,
                              const QString& unit, const QString& appId, const QString& function,
                              const QString& option, DeviceContext* device, QObject* view) {
    UsageEvent event;
    event.interfaceType = interfaceType;
    event.usageType = usageType;
    event.option = option;
    // Widened from int to the event's qint64.
    event.usage = usage;
    event.unit = unit;
    event.appId = appId;
    event.function = function;
    event.ip = RunEnv::ip;
    event.location = RunEnv::location;
    sendEvent(event, device, view);
}

void StatUtil::sendUsageEvent(const QString& interfaceType, const QString& usageType, int usage,
                              const QString& unit, const QString& appId, const QString& function,
                              DeviceContext* device, QObject* view) {
    // The full overload with an empty option.
    sendUsageEvent(interfaceType, usageType, usage, unit, appId, function, QString(), device, view);
}

QString StatUtil::featureName(int functionKind) {
    // Kinds 0 and 1 share one name. Any kind that is not listed, such as 23 to 35, negatives or
    // anything above 36, gets the fallback below.
    static const QMap<int, QString> names = {
        {0, QStringLiteral("录音")},        {1, QStringLiteral("录音")},
        {2, QStringLiteral("光标")},        {3, QStringLiteral("放大镜")},
        {4, QStringLiteral("聚光灯")},      {5, QStringLiteral("M键")},
        {6, QStringLiteral("音量")},        {7, QStringLiteral("语音打字")},
        {8, QStringLiteral("翻译打字")},    {9, QStringLiteral("截屏翻译")},
        {10, QStringLiteral("划词翻译")},   {11, QStringLiteral("回车")},
        {12, QStringLiteral("回退")},       {13, QStringLiteral("鼠标灵敏度")},
        {14, QStringLiteral("返回桌面")},   {15, QStringLiteral("自定义快捷键")},
        {16, QStringLiteral("语音搜索")},   {17, QStringLiteral("一键百度")},
        {18, QStringLiteral("切换窗口")},   {19, QStringLiteral("一键打开网页")},
        {20, QStringLiteral("多通道切换")}, {21, QStringLiteral("AI页面")},
        {22, QStringLiteral("会议助手")},   {36, QStringLiteral("打开超级搜索")},
    };
    return names.value(functionKind, QStringLiteral("其他"));
}
