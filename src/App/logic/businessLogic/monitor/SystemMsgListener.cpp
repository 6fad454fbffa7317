/*
 * Receives key messages from the keyboard hook for a device whose buttons arrive as keyboard keys,
 * and turns them into KeyEvent records for the context's IDeviceLogic. startListen stores the hook
 * name and a wanted flag under m_hookMutex, then registers on the application's thread, either
 * directly or through a queued call. stopListen clears the flag and unregisters only what was
 * registered. Between calls, onKeyboardMessage keeps the last key, message and time and a key
 * state (3 before any key, 1 held, 2 released, 0 after a click). From these it chooses a shortcut,
 * hold, release, click-count or combine-key call on the logic.
 */
#include "logic/businessLogic/monitor/SystemMsgListener.h"

#include "QsLog.h"
#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"
#include "logic/common/DeviceCommands.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "systems/KeyCodeTables.h"
#include "systems/OsHelper.h"
#include "systems/OsHelperWin.h"

#include <QCoreApplication>
#include <QDateTime>

namespace {

// These are the bit values of Qt::KeyboardModifiers, so the hook's modifiers, cast to int, are
// tested against them directly.
constexpr int kShiftBit = Qt::ShiftModifier;
constexpr int kControlBit = Qt::ControlModifier;
constexpr int kAltBit = Qt::AltModifier;
constexpr int kAllThree = kShiftBit | kControlBit | kAltBit;

// Counts how many of Ctrl, Alt and Shift are held: Ctrl|Shift gives 2, and all three give 3.
int heldCount(int bits) {
    return ((bits & kControlBit) ? 1 : 0) + ((bits & kAltBit) ? 1 : 0) +
           ((bits & kShiftBit) ? 1 : 0);
}

QString hex(int value, int width) {
    return QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0'));
}

} // namespace

SystemMsgListener::SystemMsgListener(DeviceContext* context)
    : IDeviceListener(context), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

SystemMsgListener::~SystemMsgListener() {
    // Removes the hook entry registered under the device key, if there is one; the registered
    // callback captures this object.
    stopListen();
}

void SystemMsgListener::startListen() {
    try {
        DeviceContext* ctx = context();
        if (!ctx || !ctx->device)
            return;
        {
            // Name and wish are stored first, so a stopListen that arrives before the queued
            // registration leaves m_wanted false, and registerWithHook then does nothing.
            std::lock_guard<std::mutex> lock(m_hookMutex);
            m_hookName = ctx->device->key;
            m_wanted = true;
        }
        QCoreApplication* app = QCoreApplication::instance();
        // When there is no application, or the call is already on its thread, registration happens
        // at once.
        if (!app || QThread::currentThread() == app->thread()) {
            registerWithHook();
            return;
        }
        // Made on a listener thread that runs no event loop: the object goes to the
        // application's thread, where its registration and its deletion run.
        if (thread() == QThread::currentThread())
            moveToThread(app->thread());
        // Called by name, which is possible because registerWithHook is a slot; the queued call
        // runs on the thread the object now belongs to.
        QMetaObject::invokeMethod(this, "registerWithHook", Qt::QueuedConnection);
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void SystemMsgListener::registerWithHook() {
    QString name;
    {
        std::lock_guard<std::mutex> lock(m_hookMutex);
        // Returns when a stop came in between or registration already ran, so repeated starts
        // register only once.
        if (!m_wanted || m_registered)
            return;
        m_registered = true;
        name = m_hookName;
    }
    try {
        // The callback passes the modifiers as int and hands back onKeyboardMessage's result,
        // which is always false.
        OsHelper::instance()->registerHotkey(
            name, [this](int message, int key, Qt::KeyboardModifiers modifiers) {
                return onKeyboardMessage(message, key, int(modifiers));
            });
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void SystemMsgListener::stopListen() {
    QString name;
    {
        std::lock_guard<std::mutex> lock(m_hookMutex);
        m_wanted = false;
        // When registration never ran there is nothing to unregister; the cleared m_wanted still
        // cancels a registration that is pending.
        if (!m_registered)
            return;
        m_registered = false;
        name = m_hookName;
    }
    OsHelper::instance()->unregisterHotkey(name);
}

bool SystemMsgListener::isWatched(int key) const {
    // A watched key is one with an entry in the virtual-key to Qt function-key table.
    return virtualKeyToQtFunctionKey.contains(key);
}

bool SystemMsgListener::isCode66() const {
    const DeviceContext* ctx = context();
    return ctx && ctx->device &&
           DeviceCommands::isCode66(ctx->device->vendorId, ctx->device->productId);
}

void SystemMsgListener::toLogic(bool (IDeviceLogic::*handler)(const KeyEvent&),
                                const KeyEvent& record, bool* consumed) {
    DeviceContext* ctx = context();
    // With no context or no logic, the handler is skipped and the event counts as not consumed.
    const bool result = ctx && ctx->logic ? (ctx->logic->*handler)(record) : false;
    if (consumed)
        *consumed = result;
}

bool SystemMsgListener::onKeyboardMessage(int message, int key, int modifiers) {
    const qint64 now = m_clock();
    // Keys 0x41 to 0x5A are treated as letters.
    const bool letter = key >= 0x41 && key <= 0x5A;
    bool special = false;
    const bool down = message == kKeyDown;
    const bool up = message == kKeyUp;
    bool releasedLastLetter = false;
    qint64 sinceDown = 0;

    if (letter) {
        // A letter with Ctrl, Alt and Shift all held is a special shortcut.
        special = (modifiers & kAllThree) == kAllThree;
        if (down) {
            m_keyState = 1;
            m_lastTime = now;
            m_pressModifiers = modifiers;
        } else if (up && key == m_lastKey) {
            releasedLastLetter = true;
            m_keyState = 2;
            sinceDown = now - m_lastTime;
            // A letter released within 50 ms of its press, with at least two of the modifiers seen
            // between press and release, is taken as all three. Example: down with Ctrl+Alt at
            // 1000 and up with none at 1030 give sinceDown 30 and a count of 2, so special is set
            // and modifiers are forced to all three.
            if (sinceDown < 50 && heldCount(m_pressModifiers | modifiers) >= 2) {
                special = true;
                modifiers = kAllThree;
            }
            m_pressModifiers = 0;
        }
        // For letters, the last key and message already belong to this message when the branches
        // below run. So a letter's key-down never enters the hold branch, and a letter's key-up
        // always matches m_lastKey.
        m_lastKey = key;
        m_lastMessage = message;
    }
    const bool ctrlDigit = (key == 0x31 || key == 0x32) && (modifiers & kControlBit);
    if (ctrlDigit)
        special = true;

    // Other keys are ignored and the state is left unchanged, except for the letter bookkeeping
    // above.
    if (!isWatched(key) && !special && key != 0x42)
        return false;

    QLOG_DEBUG() << "checked test" << hex(key, 2) << "modifier :" << modifiers;
    if (letter) {
        if (modifiers & kControlBit) {
            QLOG_DEBUG() << "ctrl";
        }
        if (modifiers & kAltBit) {
            QLOG_DEBUG() << "alt";
        }
        if (modifiers & kShiftBit) {
            QLOG_DEBUG() << "shift";
        }
        QLOG_DEBUG() << (down ? "WM_KEYDOWN, key: " : "WM_KEYUP, key: ") << hex(key, 2)
                     << "modifier " << special;
        if (releasedLastLetter) {
            QLOG_DEBUG() << "lastStatus = IDeviceLogic::DeviceKeyEvent::Press_Off;";
            if (sinceDown < 50) {
                QLOG_DEBUG() << "time interval: " << sinceDown;
            }
            QLOG_DEBUG() << QStringLiteral("btn clicked 0x%1").arg(hex(key, 4));
        }
    } else if (ctrlDigit) {
        QLOG_DEBUG() << "ctrl";
    }

    // Each message becomes one record with click count 1 and source 1, unless a branch below
    // changes them.
    KeyEvent record;
    record.clickCount = 1;
    record.source = 1;
    record.key = key;
    record.modifiers = modifiers;

    // A special letter, or key 0x42, goes to handleShortcut only when its state is 2 (released),
    // and returns before the bookkeeping at the end.
    if (((special && letter) || key == 0x42) && m_keyState == 2) {
        QLOG_DEBUG() << QStringLiteral("ai clicked 0x%1").arg(hex(key, 4));
        toLogic(&IDeviceLogic::handleShortcut, record);
        m_keyState = record.KeyPressStatus;
        return false;
    }

    if (down) {
        // A repeated key-down (same key, last message also a key-down, not already held) is a
        // hold. The state goes to 1, and the logic gets status 1: through handleKeyValue on
        // code-66 devices, otherwise through resolveKey, with the pending clicks cleared.
        if (key == m_lastKey && m_lastMessage == kKeyDown && m_keyState != 1) {
            record.KeyPressStatus = 1;
            m_keyState = 1;
            if (isCode66()) {
                toLogic(&IDeviceLogic::handleKeyValue, record);
            } else {
                toLogic(&IDeviceLogic::resolveKey, record);
                m_pendingClicks = 0;
            }
        }
    } else if (up) {
        if (m_keyState == 1) { // released after a hold, whichever key comes up
            record.KeyPressStatus = 2;
            m_keyState = 2;
            toLogic(&IDeviceLogic::resolveKey, record);
        } else if (key == m_lastKey) {
            // The same key released again while clicks are pending adds one click and reports the
            // gap since m_lastTime. For a non-letter, releases at 1000 and 1180 give clickCount 2
            // and clickIntervel 180; a letter measures from its latest press.
            if (key == m_lastClickKey && m_pendingClicks != 0) {
                ++m_pendingClicks;
                record.clickIntervel = int(now - m_lastTime);
            } else {
                m_pendingClicks = 1;
            }
            m_lastTime = now;
            record.clickCount = m_pendingClicks;
            bool consumed = false;
            const DeviceContext* ctx = context();
            // Model code 502 sends clicks to handleCombineKey, other models to resolveKey; a
            // handler that consumes the event restarts the count.
            const bool combine = ctx && ctx->device && ctx->device->modelCode() == 502;
            toLogic(combine ? &IDeviceLogic::handleCombineKey : &IDeviceLogic::resolveKey, record,
                    &consumed);
            if (consumed)
                m_pendingClicks = 0;
            m_lastClickKey = key;
            m_keyState = 0;
        }
        // Code-66 devices also get a status-2 handleKeyValue on every key-up that gets this far.
        if (isCode66()) {
            record.KeyPressStatus = 2;
            toLogic(&IDeviceLogic::handleKeyValue, record);
        }
    }
    // Kept for the repeat and click checks of the next message.
    m_lastKey = key;
    m_lastMessage = message;
    return false;
}
