/*
 * Fetches the PRIMARY selection's text as UTF-8 over a display connection opened and closed within
 * each call, so no state is shared between calls. It asks the selection's owner to convert to
 * UTF8_STRING into a property on a throwaway 1×1 window, waits for SelectionNotify until the
 * deadline, then reads the property and deletes it.
 */
#include "PrimaryText.h"

#include "systems/XErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <poll.h>

std::string PrimaryText::fetchUtf8(int timeoutMs) {
    Display* display = XErrorTrap::openDisplay();
    if (!display)
        return std::string();
    std::string text;
    const Window root = DefaultRootWindow(display);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom target = XInternAtom(display, "PELORIN_GETWORD", False);
    // Without an owner no conversion is requested and the result is empty.
    if (XGetSelectionOwner(display, XA_PRIMARY) != None) {
        // Never mapped; it exists only as the requestor whose property receives the text.
        const Window window = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
        XConvertSelection(display, XA_PRIMARY, utf8, target, window, CurrentTime);
        XFlush(display);
        using Clock = std::chrono::steady_clock;
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        bool answered = false;
        bool converted = false;
        while (!answered) {
            XEvent event;
            // This looks only at events already queued, so the loop uses poll on the socket and
            // XEventsQueued to read new ones in. For example, with 500 ms allowed and 120 ms gone,
            // poll waits at most 380 ms.
            if (XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) {
                answered = true;
                // A None property means the owner refused the conversion.
                converted = event.xselection.property != None;
                break;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0)
                break;
            pollfd fd = {ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, int(left));
            XEventsQueued(display, QueuedAfterReading);
        }
        if (converted) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // Up to 1 MiB of text in one read; a larger (incremental) transfer is not taken.
            if (XGetWindowProperty(display, window, target, 0, 1 << 18, True, AnyPropertyType,
                                   &type, &format, &count, &after, &data) == Success &&
                data) {
                const Atom incr = XInternAtom(display, "INCR", False);
                // An INCR property announces an incremental transfer rather than holding text;
                // only 8-bit data is taken as bytes.
                if (type != incr && format == 8)
                    text.assign(reinterpret_cast<const char*>(data), count);
                XFree(data);
            }
        }
        // Destroyed before the connection closes, on success or timeout alike.
        XDestroyWindow(display, window);
    }
    XCloseDisplay(display);
    return text;
}
