/*
 * Answers the program-level queries that initialise, quit, restart and rescan, and wires each
 * arriving or departing device into the rest of the program. The global instance registers the
 * four queries with the distributor when it is constructed. Quit and reboot hand shutDown and the
 * application quit to the GUI thread, and answer only once that work was accepted.
 * startDeviceMonitor connects the HID monitor to addDevice and removeDevice and sets the flag that
 * init reports. addDevice announces a device on the message socket, makes it current, builds its
 * function dispatcher and routes its typing signals, queued, to the typing output; removeDevice
 * drops the device's entries from the shared device maps under the device lock.
 */
#include "Handle_Sever.h"

#include "GuiThread.h"
#include "Handle_Operation.h"
#include "IDistributor.h"

#include "CommException.h"
#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/DeviceConfigHelper.h"
#include "config/language/Languages.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"
#include "device/ProductInfo.h"
#include "logic/businessLogic/DeviceArrival.h"
#include "logic/businessLogic/DeviceRemoval.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/GetwordTranslateImpl.h"
#include "logic/businessLogic/login/LoginBLV2.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "logic/businessLogic/workflow/typing/TypeImp.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "logic/common/TypingOutput.h"
#include "systems/KeyCodeTables.h"
#include "systems/OsHelper.h"
#include "systems/OsHelperWin.h"
#include "util/RestartHelper.h"
#include "util/SocketHelper.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

namespace {

// The window messages of a key press and of a system key press; onSnapshotShortcut answers only
// these, so a key release never triggers it.
constexpr int kWmKeyDown = 0x0100;
constexpr int kWmSysKeyDown = 0x0104;

// Function-local statics are created on first use, so the lock and the stored action exist
// whenever setQuitAction or quitApplication first runs, even during another global's construction.
QMutex& quitActionLock() {
    static QMutex lock;
    return lock;
}

std::function<void()>& quitAction() {
    static std::function<void()> action;
    return action;
}

// Copies the action under the lock and calls it after the lock is released, so an action that
// itself calls setQuitAction does not block on the lock; with no action set, the Qt application
// quits.
void quitApplication() {
    std::function<void()> action;
    {
        QMutexLocker lock(&quitActionLock());
        action = quitAction();
    }
    if (action)
        action();
    else
        QCoreApplication::quit();
}

// Both helpers give an empty string for a null context or one without product or device, so the
// log text and the map removals never dereference null.
QString productName(DeviceContext* context) {
    return context && context->product ? context->product->name : QString();
}

QString deviceKey(DeviceContext* context) {
    return context && context->device ? context->device->key : QString();
}

// Constructed during static initialisation, so the constructor has registered the four queries
// before main runs.
Handle_Server handleServer;

} // namespace

Handle_Server* Handle_Server::instance() {
    return &handleServer;
}

Handle_Server::Handle_Server() {
    IDistributor& distributor = IDistributor::instance();
    distributor.registerQuery(
        QStringLiteral("sdk/init"), QStringLiteral("初始化"),
        [this](QList<QVariant>*, QMap<QString, QVariant>*) { return init(); }, true);
    distributor.registerQuery(
        QStringLiteral("sdk/quit"), QStringLiteral("退出"),
        [this](QList<QVariant>*, QMap<QString, QVariant>*) { return quit(); }, false);
    distributor.registerQuery(
        QStringLiteral("sdk/reboot"), QStringLiteral("重启"),
        [this](QList<QVariant>*, QMap<QString, QVariant>*) { return reboot(); }, false);
    distributor.registerQuery(
        QStringLiteral("sdk/scanDevice"), QStringLiteral("扫描设备"),
        [this](QList<QVariant>*, QMap<QString, QVariant>*) { return scanDevice(); }, true);
}

Handle_Server::~Handle_Server() = default;

void Handle_Server::setQuitAction(std::function<void()> action) {
    QMutexLocker lock(&quitActionLock());
    quitAction() = std::move(action);
}

// Initialises nothing itself: it reports whether startDeviceMonitor has finished and succeeds
// either way, only with a different message.
RestfulResult Handle_Server::init() const {
    RestfulResult result(QStringLiteral("sdk/init"));
    result.success(m_initialized ? QStringLiteral("已初始化, 无需多次初始化!")
                                 : QStringLiteral("初始化完成"));
    return result;
}

// The registry is emptied before anything is torn down, and the settings are saved and word
// capture stopped before the device contexts are released.
void Handle_Server::shutDown() {
    QLOG_DEBUG() << "Quit";
    IDistributor::instance().clear();
    QLOG_DEBUG() << "Quit";
    DeviceConfigHelper::instance()->saveAll();
    GetwordTranslateImpl::instance()->stop();
    QLOG_DEBUG() << "Quit";

    // The maps are copied and emptied under the device lock; the contexts are released only after
    // the lock is dropped and the current device is cleared, so the current device never points at
    // a released context and the release does not run under the lock.
    QList<DeviceContext*> contexts;
    {
        QMutexLocker lock(&RunEnv::deviceLock());
        contexts = RunEnv::deviceContexts.values();
        RunEnv::deviceContexts.clear();
        RunEnv::deviceListeners.clear();
        RunEnv::deviceMessages.clear();
    }
    RunEnv::setCurrentDevice(nullptr);
    RunEnv::deviceView = nullptr;
    Handle_Operation::releaseDevices(contexts);
}

RestfulResult Handle_Server::quit() {
    RestfulResult result(QStringLiteral("sdk/quit"));
    // The registry, the contexts and their listeners belong to the GUI thread; the answer
    // waits for the shutdown, and one that could not run is no success.
    if (!runOnGuiThread([this] {
            shutDown();
            quitApplication();
        })) {
        QLOG_WARN() << "sdk/quit: the GUI thread no longer takes work";
        result.error(1, QStringLiteral("执行失败"));
        return result;
    }
    result.success(QStringLiteral("退出"));
    return result;
}

RestfulResult Handle_Server::reboot() {
    RestfulResult result(QStringLiteral("sdk/reboot"));
    // The restart is arranged before the quit action, so it is in place when the process quits; a
    // GUI thread that refuses the work gives the same error 1 as quit.
    if (!runOnGuiThread([this] {
            shutDown();
            RestartHelper::restartAfterQuit();
            quitApplication();
        })) {
        QLOG_WARN() << "sdk/reboot: the GUI thread no longer takes work";
        result.error(1, QStringLiteral("执行失败"));
        return result;
    }
    result.success(QStringLiteral("退出"));
    return result;
}

// Scans HID first; the Bluetooth scan runs only when available, and a CommException from it is
// logged while the query still reports success. Any other exception leaves this method.
RestfulResult Handle_Server::scanDevice() {
    RestfulResult result(QStringLiteral("sdk/scanDevice"));
    const Handle_Operation::DeviceScans scans = Handle_Operation::deviceScans();
    scans.hid();
    if (scans.bluetoothAvailable()) {
        try {
            scans.bluetooth();
        } catch (const CommException& e) {
            QLOG_ERROR() << "sdk/scanDevice: no Bluetooth scan:" << e.what();
        }
    }
    result.success(QStringLiteral("扫描设备完成"));
    return result;
}

// Factories are initialised and settings loaded before any scan runs; UniqueConnection keeps a
// second call from connecting the slots twice.
void Handle_Server::startDeviceMonitor() {
    for (IDeviceFactory* factory : IDeviceFactory::deviceFactoryList())
        factory->initialize();
    DeviceConfigHelper::instance()->loadAll();
    HidMonitor* monitor = hidMonitor();
    connect(monitor, &HidMonitor::newDevice, this, &Handle_Server::addDevice, Qt::UniqueConnection);
    connect(monitor, &HidMonitor::removeDevice, this, &Handle_Server::removeDevice,
            Qt::UniqueConnection);
    const Handle_Operation::DeviceScans scans = Handle_Operation::deviceScans();
    // If connectPlugin throws, the Bluetooth scan is skipped too; the HID scan below runs
    // regardless.
    if (scans.bluetoothAvailable()) {
        try {
            RunEnv::blueToothMonitor()->connectPlugin();
            scans.bluetooth();
        } catch (const CommException& e) {
            QLOG_ERROR() << "startDeviceMonitor: no Bluetooth scan:" << e.what();
        }
    }
    QLOG_INFO() << "开始初始化hid设备列表监控...";
    scans.hid();
    // Set last, so init reports a finished start only after the first HID scan has run.
    m_initialized = true;
}

// A context that cannot be pinned is ignored without any announcement; the pin is held until this
// method returns, covering every step below.
void Handle_Server::addDevice(DeviceContext* context) {
    if (!context)
        return;
    const ContextPin held = DeviceArrival::pin(context);
    if (!held)
        return;
    SocketHelper::instance()->sendMessage(QStringLiteral("device"),
                                          QStringLiteral("deviceConnected"),
                                          QStringLiteral("%1 连接成功").arg(productName(context)));
    QLOG_INFO() << "开始初始化设备界面..."
                << (context->product ? context->product->identificationText() : QString());
    RunEnv::setCurrentDevice(context);

    // The dispatcher receives the logic's invokeFunction signal and the delayed word-capture call,
    // and creates the typing node below.
    auto* dispatcher = new FunctionImpl(nullptr, context);
    if (context->logic) {
        connect(context->logic, &IDeviceLogic::dataKey, this, &Handle_Server::onDataKey);
        connect(context->logic, &IDeviceLogic::invokeFunction, dispatcher,
                &FunctionImpl::invokeFunction);
    }

    const QString edition = context->product ? context->product->edition : QString();
    QLOG_DEBUG() << "Language List - " << edition;
    Languages* languages = RunEnv::languages();
    // A product with no edition selects the "main" language set.
    languages->selectDeviceEdition(edition.isEmpty() ? QStringLiteral("main") : edition, false);

    BaseSetting* setting = context->setting;
    if (setting) {
        languages->repairRecognitionLanguage(setting);
        if (setting->getword_enable) {
            const QString text =
                LangHelper::getUIString(QStringLiteral("kqhcfy"), QStringLiteral("开启划词翻译"));
            // Turns word capture on 3 s after arrival; the dispatcher is the timer's context
            // object, so if it is destroyed first the call never runs.
            QTimer::singleShot(3000, Qt::CoarseTimer, dispatcher, [dispatcher, text] {
                dispatcher->invokeFunction(HM_WordTrans, PelorinFunctionFlags(Flag_On), text);
            });
        }
    }

    // Registered again under the same name on every arrival; the callback defers to
    // onSnapshotShortcut, which picks the device itself.
    OsHelper::instance()->registerHotkey(
        QStringLiteral("SystemShortCut"),
        [this](int message, int virtualKey, Qt::KeyboardModifiers modifiers) {
            return onSnapshotShortcut(message, virtualKey, modifiers);
        });

    LoginBLV2::instance()->deviceLogin(context, [](const QString&, int) {});

    // The metatypes are registered before the queued connections below, since queued signals carry
    // their arguments by metatype.
    IDeviceListener::registerMetaTypes();
    TypeImp* typing = dispatcher->createTypingNode();
    // Queued, so the typing output runs on this object's thread whatever thread the typing node
    // signals from.
    connect(typing, &TypeImp::clipboard, this, &Handle_Server::setClipboard, Qt::QueuedConnection);
    connect(typing, &TypeImp::vkPasteSignal, this, &Handle_Server::vkPasteSlot,
            Qt::QueuedConnection);
    connect(typing, &TypeImp::typingSignal, this,
            qOverload<QString, QString, QString, QString, int>(&Handle_Server::typingSlot),
            Qt::QueuedConnection);
    connect(typing, &TypeImp::typingEnterSignal, this, &Handle_Server::typingEnterSlot,
            Qt::QueuedConnection);
}

void Handle_Server::removeDevice(DeviceContext* context) {
    DeviceRemoval::remove(context, [](DeviceContext* context) {
        QLOG_DEBUG() << "context:" << static_cast<void*>(context)
                     << ", current context:" << static_cast<void*>(RunEnv::currentDevice);
        SocketHelper::instance()->sendMessage(
            QStringLiteral("device"), QStringLiteral("deviceDisconnected"),
            QStringLiteral("%1 失去连接").arg(productName(context)));
        const QString key = deviceKey(context);
        DeviceContext* next = nullptr;
        {
            QMutexLocker lock(&RunEnv::deviceLock());
            RunEnv::deviceMessages.remove(key);
            RunEnv::deviceContexts.remove(key);
            RunEnv::deviceListeners.remove(key);
            // The first remaining context in the map's order becomes the candidate; with none left
            // it stays null.
            if (!RunEnv::deviceContexts.isEmpty())
                next = RunEnv::deviceContexts.first();
        }
        // Example: with devices A and B and B current, removing A makes the first remaining one
        // current; removing the only device while it is current leaves no current device.
        if (context->logic)
            context->logic->unbindDispatcher();
        // The current device never names a context about to be deleted.
        if (RunEnv::currentDevice == context || next)
            RunEnv::setCurrentDevice(next);
        // Any exception from stopping the functions is logged as fatal and swallowed, so the
        // unplug toast still shows.
        if (context->functionImpl) {
            try {
                QLOG_TRACE() << DeviceRemoval::StoppingFunctions;
                DeviceRemoval::stopFunctions(context);
            } catch (...) {
                QLOG_FATAL() << DeviceRemoval::StopFailed;
            }
        }
        DeviceRemoval::showUnplugToast();
    });
}

// The text goes to the socket as bytes in the local 8-bit encoding.
void Handle_Server::onDataKey(QString msg) {
    SocketHelper::instance()->sendMessage(msg.toLocal8Bit());
}

bool Handle_Server::onSnapshotShortcut(int keyMessage, int virtualKey,
                                       Qt::KeyboardModifiers modifiers) {
    // One request per press: the release of the same keys must not ask again.
    if (keyMessage != kWmKeyDown && keyMessage != kWmSysKeyDown)
        return false;
    // value gives 0 for a virtual key with no Qt key, which ends the check.
    const int qtKey = virtualKeyToQtKey.value(virtualKey);
    if (!qtKey)
        return false;
    // Example: the S key with Ctrl held gives Ctrl+S, which is then compared with the device's
    // shortcut text, such as "Ctrl+S".
    const QKeySequence pressed(qtKey | int(modifiers));

    // The hook calls on its own thread: what the device says is read under the lock, and the
    // request goes to the dispatcher on the GUI thread, which finds the device again by key.
    QString shortcut;
    QString key;
    bool found = false;
    {
        QMutexLocker lock(&RunEnv::deviceLock());
        // Only the first context in map order that has settings is consulted; if its shortcut is
        // empty the press is not handled, even when another device has one.
        for (auto it = RunEnv::deviceContexts.cbegin(); it != RunEnv::deviceContexts.cend(); ++it) {
            if (it.value() && it.value()->setting) {
                shortcut = it.value()->setting->snapshot_shortcut;
                key = it.key();
                found = true;
                break;
            }
        }
    }
    if (!found || shortcut.isEmpty())
        return false;
    const QKeySequence wanted = QKeySequence::fromString(shortcut, QKeySequence::PortableText);
    // Anything other than NoMatch counts, so a press that equals the first chord of a longer
    // shortcut, a partial match, also starts the translation.
    if (wanted.matches(pressed) == QKeySequence::NoMatch)
        return false;
    qDebug() << "截屏翻译 " << pressed.toString(QKeySequence::PortableText);
    // The functor is queued to this object's thread because the hook runs elsewhere; a device gone
    // by then, or one without a dispatcher, is skipped.
    QMetaObject::invokeMethod(this, [key] {
        DeviceContext* context = RunEnv::findContext(key);
        if (context && context->functionImpl) {
            context->functionImpl->invokeFunction(HM_ScreenShotTrans,
                                                  PelorinFunctionFlags(Flag_Off),
                                                  QStringLiteral("Start Snapshot Translation"));
        }
    });
    // True reports the match to the hook's caller before the queued call has run.
    return true;
}

void Handle_Server::setClipboard(QString text) {
    TypingOutput::instance()->writeClipboard(text);
}

void Handle_Server::vkPasteSlot() {
    TypingOutput::instance()->pasteByKeys();
}

// The whole text and the finish flag are ignored; only the device key and the changed characters
// reach the typing output.
void Handle_Server::typingSlot(QString deviceKey, QString newChar, QString oldChar,
                               QString curWholeText, int isFinish) {
    Q_UNUSED(curWholeText);
    Q_UNUSED(isFinish);
    TypingOutput::instance()->typing(deviceKey, newChar, oldChar);
}

// The four-argument form forwards with a finish flag of 0.
void Handle_Server::typingSlot(QString deviceKey, QString newChar, QString oldChar,
                               QString curWholeText) {
    typingSlot(deviceKey, newChar, oldChar, curWholeText, 0);
}

void Handle_Server::typingEnterSlot(QString deviceKey) {
    TypingOutput::instance()->typingEnter(deviceKey);
}
