#include "systems/XTestKeyInjector.h"

#include "QsLog.h"
#include "systems/XErrorTrap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

XTestKeyInjector::XTestKeyInjector() = default;

XTestKeyInjector::~XTestKeyInjector() {
    if (!m_display)
        return;
    restoreBorrowedKeycodes();
    XCloseDisplay(m_display);
}

quint32 XTestKeyInjector::keysymForCharacter(char32_t character) {
    switch (character) {
    case '\b':
        return XK_BackSpace;
    case '\t':
        return XK_Tab;
    case '\n':
    case '\r':
        return XK_Return;
    default:
        break;
    }
    if ((character >= 0x20 && character <= 0x7E) || (character >= 0xA0 && character <= 0xFF))
        return quint32(character);
    return 0x01000000u + quint32(character);
}

void XTestKeyInjector::findSpareKeycodes() {
    int minKeycode = 0, maxKeycode = 0;
    XDisplayKeycodes(m_display, &minKeycode, &maxKeycode);
    int perKeycode = 0;
    KeySym* map = XGetKeyboardMapping(m_display, KeyCode(minKeycode), maxKeycode - minKeycode + 1,
                                      &perKeycode);
    if (!map)
        return;
    for (int code = minKeycode; code <= maxKeycode; ++code) {
        const KeySym* row = map + std::ptrdiff_t{code - minKeycode} * perKeycode;
        bool empty = true;
        for (int i = 0; i < perKeycode && empty; ++i)
            empty = row[i] == NoSymbol;
        if (empty)
            m_spareKeycodes.append(static_cast<unsigned char>(code));
    }
    XFree(map);
}

unsigned char XTestKeyInjector::keycodeForCharacter(char32_t character) {
    const KeySym keysym = keysymForCharacter(character);
    const KeyCode mapped = XKeysymToKeycode(m_display, keysym);
    if (mapped && XkbKeycodeToKeysym(m_display, mapped, 0, 0) == keysym)
        return mapped;

    auto borrowed = m_borrowed.constFind(quint32(keysym));
    if (borrowed != m_borrowed.constEnd()) {
        m_borrowOrder.removeOne(quint32(keysym));
        m_borrowOrder.append(quint32(keysym));
        return borrowed.value();
    }
    unsigned char code = 0;
    if (m_borrowed.size() < m_spareKeycodes.size()) {
        code = m_spareKeycodes.at(m_borrowed.size());
    } else if (!m_borrowOrder.isEmpty()) {
        // Every spare keycode is in use: the one used longest ago is taken over.
        code = m_borrowed.take(m_borrowOrder.takeFirst());
    } else {
        return 0;
    }
    // Both levels carry the symbol, so an upper-case letter is typed without Shift.
    KeySym symbols[2] = {keysym, keysym};
    XChangeKeyboardMapping(m_display, code, 2, symbols, 1);
    XSync(m_display, False);
    m_borrowed.insert(quint32(keysym), code);
    m_borrowOrder.append(quint32(keysym));
    return code;
}

void XTestKeyInjector::restoreBorrowedKeycodes() {
    for (const unsigned char code : qAsConst(m_borrowed)) {
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(m_display, code, 2, none, 1);
    }
    m_borrowed.clear();
    m_borrowOrder.clear();
    XSync(m_display, False);
}

quint32 XTestKeyInjector::keysymFor(int vk) {
    if (vk >= 'A' && vk <= 'Z')
        return quint32(XK_a + (vk - 'A'));
    if (vk >= '0' && vk <= '9')
        return quint32(XK_0 + (vk - '0'));
    if (vk >= 0x70 && vk <= 0x7B)
        return quint32(XK_F1 + (vk - 0x70));
    switch (vk) {
    case 0x08:
        return XK_BackSpace;
    case 0x09:
        return XK_Tab;
    case 0x0D:
        return XK_Return;
    case 0x10:
        return XK_Shift_L;
    case 0x11:
        return XK_Control_L;
    case 0x12:
        return XK_Alt_L;
    case 0x14:
        return XK_Caps_Lock;
    case 0x1B:
        return XK_Escape;
    case 0x20:
        return XK_space;
    case 0x21:
        return XK_Prior;
    case 0x22:
        return XK_Next;
    case 0x23:
        return XK_End;
    case 0x24:
        return XK_Home;
    case 0x25:
        return XK_Left;
    case 0x26:
        return XK_Up;
    case 0x27:
        return XK_Right;
    case 0x28:
        return XK_Down;
    case 0x2D:
        return XK_Insert;
    case 0x2E:
        return XK_Delete;
    case 0x5B:
        return XK_Super_L;
    case 0x5C:
        return XK_Super_R;
    case 0xA0:
        return XK_Shift_L;
    case 0xA1:
        return XK_Shift_R;
    case 0xA2:
        return XK_Control_L;
    case 0xA3:
        return XK_Control_R;
    case 0xA4:
        return XK_Alt_L;
    case 0xA5:
        return XK_Alt_R;
    default:
        return 0;
    }
}

bool XTestKeyInjector::open() {
    if (m_opened)
        return m_display && m_hasExtension;
    m_opened = true;
    XErrorTrap::initThreads();
    m_display = XErrorTrap::openDisplay();
    if (!m_display) {
        QLOG_WARN() << "No X display: synthesised keys cannot be sent";
        return false;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    m_hasExtension = XTestQueryExtension(m_display, &event, &error, &major, &minor);
    if (!m_hasExtension) {
        QLOG_WARN() << "The X display has no XTest extension: synthesised keys cannot be sent";
        return false;
    }
    findSpareKeycodes();
    return true;
}

int XTestKeyInjector::send(const QVector<KeyEvent>& events) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!open()) {
        m_lastError = m_display ? NoExtension : NoDisplay;
        return 0;
    }
    XErrorTrap trap;
    int sent = 0;
    unsigned long failure = NoError;
    for (const KeyEvent& event : events) {
        KeyCode code = 0;
        if (event.character) {
            code = keycodeForCharacter(event.character);
        } else {
            const quint32 keysym = keysymFor(event.virtualKey);
            code = keysym ? XKeysymToKeycode(m_display, keysym) : 0;
        }
        if (!code) {
            failure = UnknownKey;
            break;
        }
        if (!XTestFakeKeyEvent(m_display, code, event.down ? True : False, CurrentTime)) {
            failure = Rejected;
            break;
        }
        ++sent;
    }
    XSync(m_display, False);
    if (trap.lastError() != 0 && failure == NoError) {
        failure = Rejected;
        sent = 0;
    }
    if (failure != NoError)
        m_lastError = failure;
    return sent;
}
