#include "XKeyGrabber.h"

#include "XErrorTrap.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>

XKeyGrabber::XKeyGrabber(QObject* parent) : QObject(parent) {}

XKeyGrabber::~XKeyGrabber() {
    ungrabAll();
    m_notifier.reset();
    if (m_display)
        XCloseDisplay(m_display);
}

bool XKeyGrabber::open(QString* reason) {
    if (m_display)
        return true;
    XErrorTrap::initThreads();
    m_display = XErrorTrap::openDisplay();
    if (!m_display) {
        *reason =
            QStringLiteral("cannot connect to the X display ") + qEnvironmentVariable("DISPLAY");
        return false;
    }
    m_notifier =
        std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read, this);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &XKeyGrabber::drain);
    return true;
}

bool XKeyGrabber::grab(const QList<quint32>& keysyms, unsigned int modifiers) {
    if (!m_display)
        return false;
    static const unsigned int lockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
    const Window root = DefaultRootWindow(m_display);
    bool allGrabbed = true;
    XErrorTrap trap;
    for (quint32 keysym : keysyms) {
        const int code = XKeysymToKeycode(m_display, keysym);
        if (code == 0) {
            allGrabbed = false;
            continue;
        }
        for (unsigned int lock : lockVariants) {
            const unsigned int mods = modifiers | lock;
            XGrabKey(m_display, code, mods, root, False, GrabModeAsync, GrabModeAsync);
            XSync(m_display, False);
            if (trap.lastError() != 0) {
                // BadAccess: another client holds this combination.
                trap.reset();
                allGrabbed = false;
                continue;
            }
            m_grabs.append({code, mods});
        }
    }
    drain();
    return allGrabbed;
}

void XKeyGrabber::ungrabAll() {
    if (!m_display || m_grabs.isEmpty())
        return;
    XErrorTrap trap;
    const Window root = DefaultRootWindow(m_display);
    for (const auto& grab : qAsConst(m_grabs))
        XUngrabKey(m_display, grab.first, grab.second, root);
    m_grabs.clear();
    XSync(m_display, False);
    drain();
}

void XKeyGrabber::drain() {
    // The grabbed keys arrive here; they are wanted by nobody, only kept from others.
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
    }
}
