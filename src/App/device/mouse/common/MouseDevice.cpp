/*
 * Carries the smart mouse's setting defaults, partner-page address helpers, assistant hand-over,
 * long-press wait and three keyboard-key handlers. createSetting layers values in order: fixed
 * defaults, then the OS version, then the product's userSetting, then its mouseButtons, each later
 * setValue overriding an earlier one for the same key. A long press runs on its own QThread:
 * startPressTimer arms is_timerRunning and bumps m_pressNumber under m_waitMutex, then queues
 * doWork on a fresh TimerWorkThread. cancelPressTimer and stopPressWaits end a wait by changing
 * that state and waking m_waitChanged. The key handlers lock the recursive m_keyMutex, so reports
 * and a finishing wait resolve keys one at a time.
 */
#include "device/mouse/common/MouseDevice.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/DeviceServices.h"
#include "device/IDeviceListener.h"
#include "device/ProductInfo.h"
#include "device/mouse/common/MouseKeyTable.h"
#include "device/mouse/common/MouseSetting.h"
#include "device/mouse/common/TimerWorkThread.h"
#include "logic/client/AudioRecordVO.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "systems/KeyInjector.h"
#include "util/UpgradeHelper.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QMetaObject>
#include <QReadLocker>
#include <QTextCodec>
#include <QThread>
#include <QUdpSocket>

#include <chrono>

namespace {

// Model code whose new settings get an extra M-key function list on top of the default function 7.
constexpr int kModelWithSearchM = 280;
// A found version of 10.0 with a build at or above this counts as Windows 11; for example
// 10.0.22621 does, 10.0.19045 does not.
constexpr int kWindows11Build = 22000;

// Shown once per run however many mice fail to inject keys.
std::atomic<bool> chordToastShown{false};

// Prefers productInfo and falls back to product; null when there is no context or neither is set.
ProductInfo* productOf(DeviceContext* context) {
    if (!context)
        return nullptr;
    return context->productInfo ? context->productInfo : context->product;
}

} // namespace

MouseDevice::MouseDevice(DeviceContext* context) : IDeviceLogic(context) {}

// Runs before the members are destroyed, so a wait still pending wakes, sees m_closing and
// returns, and its thread is joined first.
MouseDevice::~MouseDevice() {
    stopPressWaits();
}

void MouseDevice::stopPressWaits() {
    {
        // Both flags are set under the mutex before the notify, so a waiter that wakes reads
        // pressEnded as true and cannot miss the change.
        std::lock_guard<std::mutex> lock(m_waitMutex);
        // m_closing is never cleared, so after this every later startPressTimer returns without
        // starting a wait.
        m_closing = true;
        is_timerRunning = false;
    }
    m_waitChanged.notify_all();
    // quit ends each thread's event loop and wait blocks until it has exited; reset then deletes
    // the QThread, which is only safe once it has stopped.
    for (std::unique_ptr<QThread>& thread : m_waitThreads) {
        thread->quit();
        thread->wait();
        thread.reset();
    }
    m_waitThreads.clear();
}

KeyEventState* MouseDevice::keyEventState() {
    return &m_keyState;
}

// Only kind 0 sets a product name; other kinds leave the record unchanged. Returns false only for
// a null record.
bool MouseDevice::typeName(int kind, AudioRecordVO* record) {
    if (!record)
        return false;
    if (kind == 0)
        record->productname = QStringLiteral("翻页笔");
    return true;
}

// Without an osVersion service the version is a default-constructed OsVersion. Pre-Windows-10
// systems get output mode 1 and stop there. Any other found version gets mode 2, and Windows 11
// also stores isWin11. When no version was found the setting keeps its own default.
void MouseDevice::applyOsVersion(BaseSetting& setting) {
    const DeviceServices::OsVersion version = DeviceServices::instance().osVersion
                                                  ? DeviceServices::instance().osVersion()
                                                  : DeviceServices::OsVersion{};
    if (version.preWindows10) {
        setting.asr_typingOutputMode = 1;
        return;
    }
    if (!version.found)
        return;
    const bool win11 =
        version.major == 10 && version.minor == 0 && version.build >= kWindows11Build;
    if (win11) {
        QLOG_DEBUG() << "Running on Windows 11";
        setting.asr_typingOutputMode = 2;
        setting.setValue(QStringLiteral("isWin11"), QVariant(true));
    } else {
        QLOG_DEBUG() << "Not running on Windows 11";
        setting.asr_typingOutputMode = 2;
    }
}

BaseSetting* MouseDevice::createSetting() {
    // The setting is allocated with new and handed to the caller.
    auto* setting = new MouseSetting;
    setting->mKey_function = 7;
    if (m_context && m_context->device && m_context->device->modelCode() == kModelWithSearchM)
        setting->mKey_functions = QStringLiteral("7,8,16;21");
    applyOsVersion(*setting);

    const ProductInfo* product = productOf(m_context);
    QJsonObject userSetting;
    QJsonObject mouseButtons;
    // Both objects are copied under the read lock, so logging and setValue below run without
    // holding it while a reload may write the record.
    if (product) {
        // A cloud reload rewrites the record on another thread.
        QReadLocker lock(&ProductInfo::dataLock());
        userSetting = product->userSetting;
        mouseButtons = product->mouseButtons;
    }
    QLOG_DEBUG() << "userSetting :" << QJsonDocument(userSetting).toJson(QJsonDocument::Compact);
    for (auto it = userSetting.constBegin(); it != userSetting.constEnd(); ++it)
        setting->setValue(it.key(), it.value().toVariant());

    QLOG_DEBUG() << "mouseButtons  :" << QJsonDocument(mouseButtons).toJson(QJsonDocument::Compact);
    // mouseButtons is applied after userSetting, so its value wins for a key both contain.
    for (auto it = mouseButtons.constBegin(); it != mouseButtons.constEnd(); ++it) {
        const QVariant value = it.value().toVariant();
        setting->setValue(it.key(), value);
        QLOG_DEBUG() << "set mouseButtons key : " << it.key() << " value: " << value.toString();
    }
    return setting;
}

void MouseDevice::handleData(const uchar* report, int length) {
    // Recursive because resolveKey and the shortcut handlers lock the same mutex again when
    // reached on this thread; runPressWait and onTimeout take it too, so a wait's resolution never
    // interleaves with a report.
    std::lock_guard<std::recursive_mutex> lock(m_keyMutex);
    IDeviceLogic::handleData(report, length);
}

void MouseDevice::unbindDispatcher() {}

// Without a device, deviceId and model keep the struct's defaults. A missing service gives an
// empty pcid or a timestamp of 0. The time is read again on each call, so two calls may differ.
PartnerPageHelper::DeviceFields MouseDevice::partnerFields() const {
    PartnerPageHelper::DeviceFields fields;
    if (m_context && m_context->device) {
        fields.deviceId = m_context->device->serial();
        fields.model = m_context->device->modelCode();
    }
    const DeviceServices& services = DeviceServices::instance();
    fields.pcid = services.macAddress ? services.macAddress() : QString();
    fields.timestamp = services.currentMSecs ? services.currentMSecs() : 0;
    return fields;
}

QString MouseDevice::openPartnerPage(const QString& url, const QString& editionCode) {
    // A fresh helper is built from the settings on every call, so setting changes apply to the
    // next page opened.
    const PartnerPageHelper::DeviceFields fields = partnerFields();
    return PartnerPageHelper::fromSettings().openPartnerPage(
        url, editionCode, fields, UpgradeHelper::instance()->currentVersion());
}

QString MouseDevice::signPartnerUrl(const QString& url, bool longPress) {
    return PartnerPageHelper::fromSettings().signPartnerUrl(url, longPress, partnerFields());
}

QString MouseDevice::appendOpenKey(const QString& url) {
    return PartnerPageHelper::fromSettings().appendOpenKey(url, partnerFields().deviceId);
}

void MouseDevice::sendAssistantChord() {
    constexpr int kAlt = 0x12, kShift = 0x10, kZ = 0x5A, kX = 0x58;
    // Four key downs followed by the same keys released in reverse order, eight events in all.
    const QVector<KeyInjector::KeyEvent> chord = {
        {kAlt, true}, {kShift, true}, {kZ, true},      {kX, true},
        {kX, false},  {kZ, false},    {kShift, false}, {kAlt, false},
    };
    KeyInjector* injector = DeviceServices::instance().keyInjector;
    const int sent = injector ? injector->send(chord) : 0;
    // Success needs all eight events reported as sent; a partial send counts as a failure.
    if (sent == chord.size())
        return;
    // Without an injector, NoDisplay is logged as the error.
    const unsigned long error = injector ? injector->lastError() : KeyInjector::NoDisplay;
    // The error is printed in hexadecimal; for example, 5 logs as "0x5".
    QLOG_DEBUG() << "SendInput failed: 0x" + QString::number(error, 16) + "\n";
    // The exchange runs before the showToast test, so the first failure sets the flag even when no
    // toast service exists, and no later failure shows a toast.
    if (!chordToastShown.exchange(true) && DeviceServices::instance().showToast) {
        DeviceServices::instance().showToast(
            1, tr("文字粘贴失败, 请关闭系统安全软件, 或者把应用加入信任清单!"), 5000);
    }
}

QByteArray MouseDevice::udpNoticeBytes(int type) {
    // QJsonObject orders its keys, so "text" (always empty) comes before "type"; for type 2 the
    // JSON holds an empty text and the number 2.
    const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("text"), QString()},
                                                      {QStringLiteral("type"), type}})
                                .toJson(QJsonDocument::Indented);
    if (QTextCodec* gbk = QTextCodec::codecForName("GBK"))
        return gbk->fromUnicode(QString::fromUtf8(json));
    // The warning is logged once per process, whichever mouse hits the missing codec first.
    static std::atomic<bool> warned{false};
    if (!warned.exchange(true)) {
        QLOG_WARN()
            << "No GBK codec; the assistant notice goes out as UTF-8 (same bytes for ASCII)";
    }
    return json;
}

// One datagram goes from a temporary unbound socket to the local port, and no reply is awaited.
void MouseDevice::sendUdpNotice(int type) {
    const QByteArray bytes = udpNoticeBytes(type);
    QUdpSocket socket;
    socket.writeDatagram(bytes, QHostAddress(QHostAddress::LocalHost), kAssistantPort);
    QLOG_DEBUG() << QString::fromUtf8(bytes) + QStringLiteral(" Data sent to UDP server.");
    socket.close();
}

// Erasing the unique_ptr deletes a thread that has already finished; threads still running stay in
// the list until a later start or stopPressWaits.
void MouseDevice::reapFinishedThreads() {
    for (auto it = m_waitThreads.begin(); it != m_waitThreads.end();) {
        if ((*it)->isFinished()) {
            it = m_waitThreads.erase(it);
        } else {
            ++it;
        }
    }
}

// The context pin is taken before anything is armed, so a device already gone gets no wait and no
// thread.
void MouseDevice::startPressTimer() {
    reapFinishedThreads();
    // The wait outlives this call on a thread of its own: it holds the context by a pin.
    ContextPin pin = RunEnv::pin(m_context);
    if (!pin) {
        QLOG_DEBUG() << "Long press not timed: the device is gone";
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        if (m_closing)
            return;
        // Armed here, not when the worker starts: a release before the worker runs must
        // still cancel this wait.
        is_timerRunning = true;
        // A new number makes any older worker still waiting see pressEnded and return, so it
        // cannot fire during this press.
        ++m_pressNumber;
    }
    // Each press gets its own worker and thread; m_timerWorker and m_timerThread only name the
    // latest pair.
    m_timerWorker = new TimerWorkThread;
    m_timerWorker->holdContext(std::move(pin));
    m_timerThread = new QThread;
    // The worker is moved before the thread starts and before the queued call, so doWork runs on
    // the new thread's event loop and not on the caller's thread.
    m_timerWorker->moveToThread(m_timerThread);
    // The worker is deleted when its thread finishes; the QThread itself is owned by
    // m_waitThreads.
    connect(m_timerThread, &QThread::finished, m_timerWorker, &QObject::deleteLater);
    m_waitThreads.emplace_back(m_timerThread);
    m_timerThread->start(QThread::InheritPriority);
    TimerWorkThread* worker = m_timerWorker;
    QMetaObject::invokeMethod(
        worker, [worker, this] { worker->doWork(this); }, Qt::QueuedConnection);
}

// Only clears the flag and wakes the waiter; m_pressNumber stays, since the next press bumps it.
void MouseDevice::cancelPressTimer() {
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        is_timerRunning = false;
    }
    m_waitChanged.notify_all();
}

// Example with the default 500 ms: a press at 0 ms snapshots its number, and a release at 300 ms
// clears is_timerRunning, so the wait wakes and returns. With no release, the wait times out at
// 500 ms, pressEnded is still false, and the press resolves as long.
void MouseDevice::runPressWait(const ContextPin& pin) {
    std::unique_lock<std::mutex> waitLock(m_waitMutex);
    const std::uint64_t press = m_pressNumber;
    // Called under m_waitMutex.
    const auto pressEnded = [this, press] {
        return m_closing || !is_timerRunning || m_pressNumber != press;
    };
    // The predicate form returns early when the press ends and ignores spurious wakeups.
    m_waitChanged.wait_for(waitLock, std::chrono::milliseconds(m_longPressMSecs.load()),
                           pressEnded);
    // The check after wait_for is still under the lock, so a timeout that coincides with a release
    // returns without a long press.
    if (pressEnded())
        return;
    // The wait lock is released before the key mutex is taken. The report thread holds the key
    // mutex and then calls cancelPressTimer, which takes the wait mutex, so holding both the other
    // way round could deadlock.
    waitLock.unlock();
    if (!pin || pin.retired()) {
        QLOG_DEBUG() << "Long press dropped: the device went away during the wait";
        std::lock_guard<std::mutex> lock(m_waitMutex);
        // Clears the flag so a later press is not treated as already waiting.
        is_timerRunning = false;
        return;
    }
    std::lock_guard<std::recursive_mutex> keys(m_keyMutex);
    // The key may have gone up while the report thread held the keys.
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        if (pressEnded())
            return;
        // is_longPress is set under the wait lock after the final check, so remapKey's release
        // path either sees it or has already ended the press.
        is_longPress = true;
    }
    // Runs under the key mutex; resolveKey locks it again, which the recursive mutex allows.
    resolveHeldKey();
    is_timerRunning = false;
}

void MouseDevice::switchMKeyFunction(int key) {
    BaseSetting* setting = m_context ? m_context->setting : nullptr;
    const QString functions = setting ? setting->mKey_functions : QString();
    const int index = setting ? setting->mKey_functionIndex : -1;
    // A negative index means there is nothing to step through, and the setting is left unchanged.
    const int next = MouseKeyTable::steppedMKeyIndex(functions, index, key);
    if (next < 0) {
        QLOG_WARN() << "没有自定义常用功能, 无法切换!";
        emitFunction(HM_MKey, Flag_ShowMessage,
                     TNotify::tr("没有设置常用功能, 无法切换，请设置后再尝试!"));
        return;
    }
    // The new index is stored before the announcement, so the message reflects the function just
    // selected.
    setting->setValue(QStringLiteral("mKey_functionIndex"), QVariant(next));
    emitFunction(HM_MKey, Flag_On, QStringLiteral("M Key clicked"));
}

void MouseDevice::setTyping(PelorinActionType action, bool start, const QString& startText,
                            const QString& stopText) {
    // The signal goes out before m_isTyping changes, so the flag only follows requests that were
    // actually emitted.
    emitFunction(action, start ? Flag_On : Flag_Off, start ? startText : stopText);
    m_isTyping = start;
}

// Digit 1 drives typing and digit 2 drives translation typing. A clickCount below 1 returns false,
// and non-keyboard sources return true untouched. Any exception is logged and returns true.
bool MouseDevice::handleCombineKey(const KeyEvent& event) {
    try {
        const int digit = MouseKeyTable::controlDigit(event);
        const bool first = digit == 1;
        const bool second = digit == 2;
        // Keyboard events carry whatever else is typed; only the two combinations are logged.
        if (event.source != 1 || first || second) {
            QLOG_DEBUG() << "handleCombineKey value = " << keyStatusText(event);
        }
        if (event.clickCount < 1)
            return false;
        if (event.source != 1)
            return true;
        std::lock_guard<std::recursive_mutex> lock(m_keyMutex);
        // KeyPressStatus 0 toggles against m_isTyping, 1 starts, and any other value stops; for
        // example, status 0 while not typing starts typing.
        auto decide = [&event, this] {
            if (event.KeyPressStatus == 0)
                return !m_isTyping;
            return event.KeyPressStatus == 1;
        };
        if (first)
            setTyping(HM_Typing, decide(), QStringLiteral("Start Typing"),
                      QStringLiteral("Stop Typing"));
        if (second)
            setTyping(HM_TransTyping, decide(), QStringLiteral("Start Translation Typing"),
                      QStringLiteral("Stop Translation Typing"));
        // Runs for every keyboard event that reached here, even one that matched neither digit.
        setDeviceMode(m_isTyping);
        return true;
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
        return true;
    }
}

// Every combination is tested on its own, so the order of the checks decides the order of the
// emits. Exceptions are logged and return true.
bool MouseDevice::handleShortcut(const KeyEvent& event) {
    try {
        auto is = [&event](int key) { return MouseKeyTable::isFixedCombination(event, key); };
        // The bare B key counts as the mouse's own key even without the fixed combination.
        bool ours = event.key == Qt::Key_B;
        for (int key : {Qt::Key_Z, Qt::Key_X, Qt::Key_P, Qt::Key_Y, Qt::Key_G, Qt::Key_A, Qt::Key_V,
                        Qt::Key_U})
            ours = ours || is(key);
        // Keyboard events carry whatever else is typed; only the mouse's own keys are logged.
        if (event.source != 1 || ours) {
            QLOG_DEBUG() << "resolveKey value = " << keyStatusText(event);
        }
        if (event.clickCount < 1)
            return false;
        if (event.source != 1)
            return true;
        std::lock_guard<std::recursive_mutex> lock(m_keyMutex);
        if (is(Qt::Key_Z))
            emitFunction(HM_Typing, Flag_On, QStringLiteral("Start Typing"));
        if (is(Qt::Key_X))
            emitFunction(HM_Typing, Flag_Off, QStringLiteral("Stop Typing"));
        if (is(Qt::Key_P))
            emitFunction(PelorinActionType(currentMKeyFunction()), Flag_On,
                         QStringLiteral("M Start"));
        if (is(Qt::Key_Y))
            emitFunction(PelorinActionType(currentMKeyFunction()), Flag_Off,
                         QStringLiteral("M Stop"));
        if (is(Qt::Key_G))
            emitFunction(HM_TransTyping, Flag_On, QStringLiteral("Start Translation Typing"));
        if (is(Qt::Key_A))
            emitFunction(HM_TransTyping, Flag_Off, QStringLiteral("Stop Translation Typing"));
        if (is(Qt::Key_V)) {
            // With a search action, V selects it, opens its page as a long press and starts
            // typing; without one it starts a voice search.
            if (KeyAction* action = searchAction()) {
                QLOG_DEBUG() << "context->selectedAction = action";
                m_context->selectedAction = action;
                openKeyActionPage(action, true);
                emitFunction(HM_Typing, Flag_On, QStringLiteral("Start Typing"));
            } else {
                emitFunction(HM_VoiceSearch, Flag_On, QStringLiteral("Start Search"));
            }
        }
        // searchAction is looked up again at release, so the stop follows the product as it is now
        // rather than as it was at the press.
        if (is(Qt::Key_B) || event.key == Qt::Key_B) {
            if (searchAction())
                emitFunction(HM_Typing, Flag_Off, QStringLiteral("Stop Typing"));
            else
                emitFunction(HM_VoiceSearch, Flag_Off, QStringLiteral("Stop Search"));
        }
        if (is(Qt::Key_U)) {
            if (KeyAction* action = searchAction())
                openKeyActionPage(action, false);
        }
        return true;
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
        return true;
    }
}

// A qtKey of 0 means the key is not in the mouse's table. Non-keyboard sources return true before
// that is checked, and a keyboard key not in the table returns false. Exceptions are logged and
// return true.
bool MouseDevice::handleKeyValue(const KeyEvent& event) {
    try {
        const int qtKey = MouseKeyTable::qtKey(event.key);
        // Keyboard events carry whatever else is typed; only the mouse's own keys are logged.
        if (event.source != 1 || qtKey != 0) {
            QLOG_DEBUG() << "resolveKey value = " << keyStatusText(event);
        }
        if (event.source != 1)
            return true;
        if (qtKey == 0)
            return false;
        QLOG_DEBUG() << "Key value = " << qtKey;
        std::lock_guard<std::recursive_mutex> lock(m_keyMutex);
        // F7 only starts typing for status 1; any other status stops it.
        if (QKeySequence(qtKey).matches(QKeySequence(Qt::Key_F7)) == QKeySequence::ExactMatch)
            setTyping(HM_Typing, event.KeyPressStatus == 1, QStringLiteral("Start Typing"),
                      QStringLiteral("Stop Typing"));
        // F10 acts only on release, and opens the search page as a short press.
        if (event.KeyPressStatus == Press_Off &&
            QKeySequence(qtKey).matches(QKeySequence(Qt::Key_F10)) == QKeySequence::ExactMatch) {
            if (KeyAction* action = searchAction())
                openKeyActionPage(action, false);
        }
        return true;
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
        return true;
    }
}
