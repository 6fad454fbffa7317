#include "WinHook.h"

#include "VirtualKeyTable.h"
#include "XKeyGrabber.h"
#include "XRecordListener.h"

#include "QsLog.h"

#include <QCoreApplication>
#include <QMap>

#include <X11/X.h>
#include <X11/keysym.h>

#include <memory>

namespace {
const int kKeyDown = 0x0100;
const int kKeyUp = 0x0101;
const int kSysKeyDown = 0x0104;
const int kSysKeyUp = 0x0105;

const int kVkLShift = 0xA0, kVkRShift = 0xA1, kVkLControl = 0xA2, kVkRControl = 0xA3,
          kVkLMenu = 0xA4, kVkRMenu = 0xA5;

/// The file-scope state of the hook; it lives on the GUI thread.
struct HookState {
    QMap<QString, HotkeyHandler> handlers;
    std::unique_ptr<XRecordListener> listener;
    std::unique_ptr<XKeyGrabber> grabber;
    bool paused = false;
    bool postRoutineAdded = false;
    // Down state of the six modifier keys, indexed by virtual key - 0xA0.
    bool modifierDown[6] = {false, false, false, false, false, false};
};

HookState& state() {
    // Never destroyed: the OS helper's destructor reaches the hook at exit.
    static HookState* s = new HookState;
    return *s;
}

const QList<quint32>& swallowedKeysyms() {
    static const QList<quint32> keys = {XK_z, XK_x, XK_g, XK_a, XK_p, XK_y, XK_u, XK_v, XK_b};
    return keys;
}

void grabSwallowedKeys(HookState& s) {
    if (s.grabber && !s.grabber->grab(swallowedKeysyms(), ControlMask | ShiftMask | Mod1Mask)) {
        QLOG_WARN() << "[WinHook] another program holds some of the Ctrl+Shift+Alt keys; "
                       "they reach it as well";
    }
}
} // namespace

void WinHook::registerHotkey(const QString& name, HotkeyHandler handler) {
    try {
        installHook();
        state().handlers.insert(name, std::move(handler));
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void WinHook::unregisterHotkey(const QString& name) {
    try {
        HookState& s = state();
        if (name.isEmpty()) {
            s.handlers.clear();
            removeHook();
            return;
        }
        s.handlers.remove(name);
        if (s.handlers.isEmpty())
            removeHook();
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void WinHook::installHook() {
    try {
        HookState& s = state();
        if (s.listener)
            return;
        auto listener = std::make_unique<XRecordListener>(XRecordListener::Events::Keys);
        // The listener is the context: deleting it drops events still queued for it.
        QObject::connect(
            listener.get(), &XRecordListener::recorded, listener.get(),
            [](int type, int detail) { hookProc(type, detail); }, Qt::QueuedConnection);
        QString reason;
        if (!listener->start(&reason)) {
            QLOG_WARN() << "[WinHook] the global keyboard hook is not installed:" << reason;
            return;
        }
        s.listener = std::move(listener);
        for (bool& down : s.modifierDown)
            down = false;

        auto grabber = std::make_unique<XKeyGrabber>();
        if (grabber->open(&reason)) {
            s.grabber = std::move(grabber);
            if (!s.paused)
                grabSwallowedKeys(s);
        } else {
            QLOG_WARN() << "[WinHook] the Ctrl+Shift+Alt keys are not kept from other programs:"
                        << reason;
        }
        if (!s.postRoutineAdded && QCoreApplication::instance()) {
            // The connections go before the application object does.
            qAddPostRoutine(&WinHook::removeHook);
            s.postRoutineAdded = true;
        }
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void WinHook::removeHook() {
    try {
        HookState& s = state();
        s.grabber.reset();
        s.listener.reset();
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void WinHook::setPaused(bool paused) {
    HookState& s = state();
    if (s.paused == paused)
        return;
    s.paused = paused;
    if (!s.grabber)
        return;
    if (paused)
        s.grabber->ungrabAll();
    else
        grabSwallowedKeys(s);
}

bool WinHook::isPaused() {
    return state().paused;
}

bool WinHook::isHookInstalled() {
    return state().listener != nullptr;
}

void WinHook::hookProc(int type, int keycode) {
    try {
        HookState& s = state();
        if (!s.listener || (type != KeyPress && type != KeyRelease))
            return;
        const bool down = type == KeyPress;
        const int vk = VirtualKeyTable::fromKeysym(s.listener->keysymOf(keycode));
        const bool* m = s.modifierDown;
        // The state before this event, as a low-level hook sees it.
        const bool ctrl = m[kVkLControl - kVkLShift] || m[kVkRControl - kVkLShift];
        const bool shift = m[kVkLShift - kVkLShift] || m[kVkRShift - kVkLShift];
        const bool alt = m[kVkLMenu - kVkLShift] || m[kVkRMenu - kVkLShift];
        if (vk >= kVkLShift && vk <= kVkRMenu)
            s.modifierDown[vk - kVkLShift] = down;
        if (s.paused)
            return;

        // A low-level hook reports a system key message only while Alt is down without Ctrl:
        // with Ctrl held as well (Ctrl+Alt, Ctrl+Shift+Alt chords) it is a plain key message.
        const bool isAlt = vk == kVkLMenu || vk == kVkRMenu;
        const bool altMessage = (alt || (down && isAlt)) && !ctrl;
        const int message =
            down ? (altMessage ? kSysKeyDown : kKeyDown) : (altMessage ? kSysKeyUp : kKeyUp);
        // The nine Ctrl+Shift+Alt letters need no decision here: the X server has already
        // given them to our grab instead of the focused program, and handlers still see them.
        Qt::KeyboardModifiers modifiers;
        if (ctrl)
            modifiers |= Qt::ControlModifier;
        if (alt)
            modifiers |= Qt::AltModifier;
        if (shift)
            modifiers |= Qt::ShiftModifier;

        // Over a copy: a handler may change the map; that counts from the next event.
        const QMap<QString, HotkeyHandler> handlers = s.handlers;
        for (auto it = handlers.cbegin(); it != handlers.cend(); ++it)
            if (it.value())
                it.value()(message, vk, modifiers);
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}
