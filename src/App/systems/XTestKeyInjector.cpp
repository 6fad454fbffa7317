#include "systems/XTestKeyInjector.h"

#include "QsLog.h"
#include "systems/XErrorTrap.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

XTestKeyInjector::XTestKeyInjector() = default;

XTestKeyInjector::~XTestKeyInjector() {
    if (m_display)
        XCloseDisplay(m_display);
}

quint32 XTestKeyInjector::keysymFor(int vk) {
    if (vk >= 'A' && vk <= 'Z')
        return quint32(XK_a + (vk - 'A'));
    if (vk >= '0' && vk <= '9')
        return quint32(XK_0 + (vk - '0'));
    if (vk >= 0x70 && vk <= 0x7B)
        return quint32(XK_F1 + (vk - 0x70));
    switch (vk) {
    case 0x08: return XK_BackSpace;
    case 0x09: return XK_Tab;
    case 0x0D: return XK_Return;
    case 0x10: return XK_Shift_L;
    case 0x11: return XK_Control_L;
    case 0x12: return XK_Alt_L;
    case 0x1B: return XK_Escape;
    case 0x20: return XK_space;
    case 0x21: return XK_Prior;
    case 0x22: return XK_Next;
    case 0x23: return XK_End;
    case 0x24: return XK_Home;
    case 0x25: return XK_Left;
    case 0x26: return XK_Up;
    case 0x27: return XK_Right;
    case 0x28: return XK_Down;
    case 0x2D: return XK_Insert;
    case 0x2E: return XK_Delete;
    case 0x5B: return XK_Super_L;
    case 0x5C: return XK_Super_R;
    case 0xA0: return XK_Shift_L;
    case 0xA1: return XK_Shift_R;
    case 0xA2: return XK_Control_L;
    case 0xA3: return XK_Control_R;
    case 0xA4: return XK_Alt_L;
    case 0xA5: return XK_Alt_R;
    default: return 0;
    }
}

bool XTestKeyInjector::open() {
    if (m_opened)
        return m_display && m_hasExtension;
    m_opened = true;
    XErrorTrap::initThreads();
    m_display = XOpenDisplay(nullptr);
    if (!m_display) {
        QLOG_WARN() << "No X display: synthesised keys cannot be sent";
        return false;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    m_hasExtension = XTestQueryExtension(m_display, &event, &error, &major, &minor);
    if (!m_hasExtension) {
        QLOG_WARN() << "The X display has no XTest extension: synthesised keys cannot be sent";
    }
    return m_hasExtension;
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
        const quint32 keysym = keysymFor(event.virtualKey);
        const KeyCode code = keysym ? XKeysymToKeycode(m_display, keysym) : 0;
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
