// The X11 part of XdgDesktopLauncher, kept apart: Xlib's macros (None, Bool, Status) clash with

#include "systems/XErrorTrap.h"
// Qt names.
#include "systems/XdgDesktopLauncher.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

// Reads the root window's _NET_SHOWING_DESKTOP and asks the window manager for the opposite: a
// stored 1 requests 0, while a missing or malformed property counts as 0 and requests showing the
// desktop.
bool XdgDesktopLauncher::toggleShowingDesktop(QString* error) {
    // A connection of our own: the request must not disturb Qt's.
    Display* display = XErrorTrap::openDisplay();
    if (!display) {
        if (error)
            *error = QStringLiteral("no X display");
        return false;
    }
    const Window root = DefaultRootWindow(display);
    const Atom showing = XInternAtom(display, "_NET_SHOWING_DESKTOP", False);
    long current = 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads one CARDINAL item without deleting it; the checks that follow accept only a single
    // 32-bit value.
    if (XGetWindowProperty(display, root, showing, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (type == XA_CARDINAL && format == 32 && count == 1)
            current = *reinterpret_cast<long*>(data);
        XFree(data);
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = root;
    event.xclient.message_type = showing;
    event.xclient.format = 32;
    event.xclient.data.l[0] = current ? 0 : 1;
    // Sent to the root with the redirect masks, which the window manager selects there. A nonzero
    // status says only that the request was made, not that it was acted on.
    const Status sent =
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // Pushes the request to the server before the private connection closes.
    XSync(display, False);
    XCloseDisplay(display);
    if (!sent && error)
        *error = QStringLiteral("the window manager request was not sent");
    return sent != 0;
}
