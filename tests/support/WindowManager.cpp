/*
 * Starts openbox on the test's X display and counts it running once it has set
 * _NET_SUPPORTING_WM_CHECK on the root window. startTrayHost can then play a tray host by owning
 * the tray selection with a hidden 1x1 window, and releaseTray destroys that window, which gives
 * the selection up. hasClientOfClass searches the upper window tree by WM_CLASS. The display is
 * kept as void* and cast back by display().
 */
#include "WindowManager.h"

#include "TestSupport.h"

#include <QByteArray>
#include <QStandardPaths>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testsupport {

namespace {
Display* display(void* handle) {
    return static_cast<Display*>(handle);
}
} // namespace

WindowManager::WindowManager() {
    m_display = XOpenDisplay(nullptr);
    const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    // Without a display or an openbox binary, m_running stays false; a display that did open is
    // still closed by the destructor.
    if (!m_display || program.isEmpty())
        return;
    // Its messages go where the test's go: a pipe nobody reads would stall it.
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(program, {QStringLiteral("--sm-disable")});
    if (!m_process.waitForStarted(5000))
        return;
    // Up once it has announced itself on the root window.
    m_running = waitUntil([this] { return managerAnnounced(); }, 30000);
}

WindowManager::~WindowManager() {
    // The tray window is destroyed before the display closes, because releaseTray needs the
    // connection.
    releaseTray();
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    if (m_display)
        XCloseDisplay(display(m_display));
}

void WindowManager::startTrayHost() {
    // A second call while a tray window exists does nothing; m_tray of 0 means none is held.
    if (!m_display || m_tray)
        return;
    Display* d = display(m_display);
    m_tray = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False), m_tray, CurrentTime);
    XFlush(d);
}

void WindowManager::releaseTray() {
    if (!m_display || !m_tray)
        return;
    XDestroyWindow(display(m_display), m_tray);
    XFlush(display(m_display));
    m_tray = 0;
}

bool WindowManager::hasClientOfClass(const char* wanted) {
    return m_display && findClass(DefaultRootWindow(display(m_display)), wanted, 0);
}

bool WindowManager::managerAnnounced() {
    Display* d = display(m_display);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    const int status = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &after, &data);
    // One window-typed item is asked for, so the check holds only when exactly one came back.
    const bool found = status == Success && data && count == 1;
    if (data)
        XFree(data);
    return found;
}

bool WindowManager::findClass(unsigned long window, const char* wanted, int depth) {
    Display* d = display(m_display);
    XClassHint hint{};
    if (XGetClassHint(d, window, &hint)) {
        const bool match = hint.res_class && QByteArray(hint.res_class) == wanted;
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
        if (match)
            return true;
    }
    // The root is depth 0, so it and four levels below it are matched, but only children down to
    // depth 3 are descended into.
    if (depth > 3)
        return false;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, window, &root, &parent, &children, &count))
        return false;
    bool found = false;
    // The loop stops at the first child subtree that matches.
    for (unsigned int i = 0; i < count && !found; ++i)
        found = findClass(children[i], wanted, depth + 1);
    if (children)
        XFree(children);
    return found;
}

} // namespace testsupport
