// The X11 part of AppHelper, kept apart: Xlib's macros (None, Bool, Status) clash with Qt names.

#include "systems/XErrorTrap.h"
#include "util/AppHelper.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

bool AppHelper::isForegroundWindow(unsigned long window) {
    if (window == 0)
        return false;
    // A connection of our own: the property read must not disturb Qt's.
    Display* display = XErrorTrap::openDisplay();
    if (!display)
        return false;
    bool foreground = false;
    const Atom activeAtom = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
    if (activeAtom != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), activeAtom, 0, 1, False,
                               XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data) {
            if (type == XA_WINDOW && format == 32 && count == 1)
                foreground = *reinterpret_cast<unsigned long*>(data) == window;
            XFree(data);
        }
    }
    XCloseDisplay(display);
    return foreground;
}
