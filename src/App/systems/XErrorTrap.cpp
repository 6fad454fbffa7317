#include "XErrorTrap.h"

#include "QsLog.h"

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>

namespace {
using Handler = int (*)(Display*, XErrorEvent*);

std::atomic<int> s_lastError{0};
// The handler is process-wide: one trap at a time, nested ones on the same thread allowed.
std::recursive_mutex s_trapMutex;

int recordError(Display*, XErrorEvent* event) {
    s_lastError = event->error_code;
    return 0;
}

std::atomic<bool> s_connectionLost{false};

// Any thread, with the display's lock taken: a log line and nothing of Xlib.
int onConnectionLost(Display*) {
    if (!s_connectionLost.exchange(true))
        QLOG_WARN() << "The X server connection is lost: X work ends, the program goes on";
    return 0;
}

// In place of Xlib's exit(1) after the handler above returned.
void keepRunning(Display*, void*) {}
} // namespace

XErrorTrap::XErrorTrap() {
    s_trapMutex.lock();
    m_outerError = s_lastError.exchange(0);
    m_previous = reinterpret_cast<void*>(XSetErrorHandler(&recordError));
}

XErrorTrap::~XErrorTrap() {
    XSetErrorHandler(reinterpret_cast<Handler>(m_previous));
    if (m_outerError != 0)
        s_lastError = m_outerError;
    s_trapMutex.unlock();
}

int XErrorTrap::lastError() const {
    return s_lastError;
}

void XErrorTrap::reset() {
    s_lastError = 0;
}

void XErrorTrap::initThreads() {
    static std::once_flag once;
    std::call_once(once, [] { XInitThreads(); });
}

Display* XErrorTrap::openDisplay() {
    Display* display = XOpenDisplay(nullptr);
    if (display)
        XSetIOErrorExitHandler(display, &keepRunning, nullptr);
    return display;
}

void XErrorTrap::catchConnectionLoss() {
    XSetIOErrorHandler(&onConnectionLost);
}

bool XErrorTrap::connectionLost() {
    return s_connectionLost;
}
