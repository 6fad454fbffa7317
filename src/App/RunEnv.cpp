/*
 * Holds RunEnv's static state and the helpers that keep the device maps and the current device
 * consistent under one mutex. Monitors and listener threads register contexts, listeners and
 * detection-step lists keyed by hardware id. `forgetContext` takes a context's entries out of the
 * maps. `retireContext` does the same, stops the context's listeners and hands it to
 * `ContextRegistry`, which deletes it once no pin holds it. Other threads reach a context through
 * pins and get copies of the step lists under the lock. The file also sets the streaming engine's
 * proxy variable by area and builds a translated table of function names for combo boxes.
 */
#include "RunEnv.h"

#include "TUI.h"
#include "config/Configurations.h"
#include "config/language/Languages.h"
#include "device/ContextRegistry.h"
#include "device/DeviceContext.h"
#include "device/IDeviceListener.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "systems/OsHelper.h"
#include "systems/OsHelperWin.h"

#include "QsLog.h"

#include <QComboBox>
#include <QIcon>
#include <QMutexLocker>
#include <algorithm>

// Area starts at 0 (not known yet), and `setProxy` changes no variable until a monitor or query
// sets 1 or 2.
int RunEnv::area = 0;
DeviceContext* RunEnv::currentDevice = nullptr;
QPointer<QObject> RunEnv::deviceView;
QScreen* RunEnv::screen = nullptr;
bool RunEnv::startHidden = false;
std::atomic<bool> RunEnv::foundFirmware{false};
QString RunEnv::location;
QString RunEnv::ip;
QString RunEnv::edition;
QMap<QString, IDeviceListener*> RunEnv::deviceListeners;
QMap<QString, DeviceContext*> RunEnv::deviceContexts;
QMap<QString, QList<DeviceMessage>> RunEnv::deviceMessages;
QFile* RunEnv::logFile = nullptr;
QTextStream* RunEnv::logStream = nullptr;

// A function-local static is made on the first call, and the language makes that happen exactly
// once even when callers race. Other files' static initialisers may take the lock before this
// file's statics exist.
QMutex& RunEnv::deviceLock() {
    static QMutex lock;
    return lock;
}

void RunEnv::setCurrentDevice(DeviceContext* context) {
    QMutexLocker lock(&deviceLock());
    currentDevice = context;
}

// The pointer is read and pinned under the same lock that `setCurrentDevice` and `forgetContext`
// write it under, so it cannot be swapped or cleared between the read and the pin.
ContextPin RunEnv::pinCurrentDevice() {
    QMutexLocker lock(&deviceLock());
    return ContextRegistry::pin(currentDevice);
}

ContextPin RunEnv::pin(DeviceContext* context) {
    return ContextRegistry::pin(context);
}

// The key is read before the lock because the context itself is not in any map's keeping. Both
// maps are scanned by value, so the context is found under whatever key it was filed.
void RunEnv::forgetContext(DeviceContext* context) {
    if (!context)
        return;
    const QString key = context->device ? context->device->key : QString();
    QMutexLocker lock(&deviceLock());
    // Records whether this context held any entry. With key k: if the context was found in either
    // map, k's step list goes. If it was in neither map, the list goes only when no context or
    // listener holds k.
    bool mapped = false;
    for (auto it = deviceContexts.begin(); it != deviceContexts.end();) {
        if (it.value() == context) {
            it = deviceContexts.erase(it);
            mapped = true;
        } else {
            ++it;
        }
    }
    for (auto it = deviceListeners.begin(); it != deviceListeners.end();) {
        IDeviceListener* listener = it.value();
        // A listener belongs to the context when it is the context's own listener or reports the
        // context as its own. It is dropped even when filed under another key.
        if (listener && (listener == context->listener || listener->context() == context)) {
            it = deviceListeners.erase(it);
            mapped = true;
        } else {
            ++it;
        }
    }
    // Another context may already serve the key (a rescan); its steps stay.
    if (!key.isEmpty() &&
        (mapped || (!deviceContexts.contains(key) && !deviceListeners.contains(key))))
        deviceMessages.remove(key);
    // Cleared inside the lock, so a later `pinCurrentDevice` cannot hand out a forgotten context.
    if (currentDevice == context)
        currentDevice = nullptr;
}

// The order matters. Forgetting first stops new pins through the maps and the current device, then
// the listeners stop, then the registry deletes the context. A repeated or null call only logs and
// returns false.
bool RunEnv::retireContext(DeviceContext* context) {
    if (!context || ContextRegistry::isRetired(context)) {
        QLOG_DEBUG() << "Device context already gone:" << static_cast<void*>(context);
        return false;
    }
    forgetContext(context);
    // The listener threads end now, not with the last pin: they hold the device's handle and
    // would go on announcing a device that is gone.
    context->stopListeners();
    return ContextRegistry::retire(context);
}

// The lock is released on return, so the pointer comes back unpinned; a caller keeping it pins it
// with `pin`. With an empty key the result is the context under the smallest key: keys "a" and "b"
// give "a"'s context.
DeviceContext* RunEnv::findContext(const QString& key) {
    QMutexLocker lock(&deviceLock());
    if (key.isEmpty())
        return deviceContexts.isEmpty() ? nullptr : deviceContexts.first();
    const auto it = deviceContexts.constFind(key);
    return it == deviceContexts.constEnd() ? nullptr : it.value();
}

// An inactive context returns before the lock is taken. A map of one entry or none answers false
// without scanning.
bool RunEnv::hasOtherActiveDevice(DeviceContext* context) {
    if (!context || !context->statusFlag())
        return false;
    QMutexLocker lock(&deviceLock());
    if (deviceContexts.size() <= 1)
        return false;
    for (DeviceContext* other : qAsConst(deviceContexts)) {
        if (other && other != context && other->statusFlag())
            return true;
    }
    return false;
}

// `find` rather than `operator[]`, so a step for a device whose list no monitor registered is
// dropped, not given a new list.
void RunEnv::addDeviceMessage(DeviceContext* context, const QString& text, bool flag, int step) {
    if (!context || !context->device)
        return;
    QMutexLocker lock(&deviceLock());
    const auto entry = deviceMessages.find(context->device->key);
    if (entry == deviceMessages.end())
        return;
    entry->append(DeviceMessage{text, flag, step});
}

// `value` returns a copy, and an empty list for an unknown key, so callers read it after the lock
// is released.
QList<DeviceMessage> RunEnv::deviceMessagesOf(const QString& key) {
    QMutexLocker lock(&deviceLock());
    return deviceMessages.value(key);
}

void RunEnv::setProxy() {
    if (!currentDevice)
        return;
    QLOG_DEBUG() << "设置代理 - ";
    if (area == 1) {
        QString proxy = Configurations::get()->appConfig.proxyServer;
        // A value stored before the settings page refused such characters would carry them
        // into the engine's environment, where a line feed ends the proxy address.
        const bool controls = std::any_of(proxy.cbegin(), proxy.cend(), [](QChar c) {
            // This category covers the C0 and C1 control characters, line feed among them.
            return c.category() == QChar::Other_Control;
        });
        if (controls) {
            QLOG_WARN() << "Stored proxy holds a control character; GRPC_PROXY is not set from it";
        } else if (!proxy.isEmpty()) {
            if (!proxy.startsWith(QLatin1String("http")))
                proxy.prepend(QLatin1String("http://"));
            if (OsHelper::instance()->SetEnvVariable(QStringLiteral("GRPC_PROXY"), proxy)) {
                QLOG_DEBUG() << "Set environment variable: GRPC_PROXY - "
                             << OsHelperWin::loggableProxy(proxy);
            } else {
                QLOG_WARN() << "Failed to set environment variable.";
            }
        }
        QLOG_DEBUG() << "设置google访问代理...";
    } else if (area == 2) {
        OsHelper::instance()->SetEnvVariable(QStringLiteral("GRPC_PROXY"), QString());
    }
}

// The table is built and translated once, on the first call. The key is base plus code: base 1000
// and code 7 look up 1007. A missing key gives an empty string.
QString RunEnv::functionName(int base, int code) {
    static const QMap<int, QString> names = [] {
        const QList<QPair<int, const char*>> rows = {
            {-2, "飞鼠"},         {0, "聚光灯"},
            {1, "放大镜"},        {2, "数码光"},
            {999, "飞鼠"},        {1001, "录音"},
            {1002, "数码光"},     {1003, "放大镜"},
            {1004, "聚光灯"},     {1005, "M键"},
            {1006, "音量调节"},   {1007, "语音打字"},
            {1008, "翻译打字"},   {1009, "截屏翻译"},
            {1010, "划词翻译"},   {1011, "回车"},
            {1012, "回退"},       {1013, "灵敏度"},
            {1014, "返回桌面"},   {1015, "自定义快捷键"},
            {1016, "语音搜索"},   {1017, "一键百度"},
            {1018, "切换窗口"},   {1019, "一键打开网页"},
            {1020, "多通道切换"}, {1021, "打开AI页"},
            {1022, "对话"},       {1035, "显示鼠标按键信息"},
        };
        QMap<int, QString> table;
        for (const auto& row : rows)
            table.insert(row.first, TUI::tr(row.second));
        return table;
    }();
    return names.value(base + code);
}

void RunEnv::fillFunctionCombo(QComboBox* box, int base, const QList<int>& codes) {
    if (!box)
        return;
    // Each item's data is the code alone, not base plus code, so the combo's current data gives
    // back what the caller passed in.
    for (int code : codes)
        box->addItem(QIcon(), functionName(base, code), code);
}

Languages* RunEnv::languages() {
    return Languages::instance();
}

BlueToothMonitor* RunEnv::blueToothMonitor() {
    // Made on the first call and destroyed at program exit.
    static BlueToothMonitor monitor;
    return &monitor;
}
