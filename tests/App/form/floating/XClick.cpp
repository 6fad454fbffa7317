// Kept apart from the test: the X headers' macros clash with GoogleTest's names.
#include <QPoint>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

void xClick(QPoint at) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XTestFakeMotionEvent(display, -1, at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    XCloseDisplay(display);
}
