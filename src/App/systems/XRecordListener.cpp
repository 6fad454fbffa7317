#include "XRecordListener.h"

#include "XErrorTrap.h"

#include <X11/Xlib.h>
#include <X11/extensions/record.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
// How long a key release waits for the press that would make it an autorepeat; the server
// sends both in one go, so this only bounds the wait when none follows.
const int kRepeatWaitMs = 10;

void intercept(XPointer closure, XRecordInterceptData* data) {
    auto* self = reinterpret_cast<XRecordListener*>(closure);
    // A core event is 32 bytes: type, detail, sequence number, then the server time.
    if (data->category == XRecordFromServer && data->data && data->data_len * 4 >= 8) {
        quint32 time = 0;
        memcpy(&time, data->data + 4, sizeof time);
        self->onRecordedEvent(data->data[0] & 0x7f, data->data[1], time);
    }
    XRecordFreeData(data);
}
} // namespace

void XRecordListener::onRecordedEvent(int type, int detail, quint32 serverTime) {
    if (m_events == Events::Keys)
        m_repeats.push(type, detail, serverTime);
    else
        emit recorded(type, detail);
}

XRecordListener::XRecordListener(Events events, QObject* parent)
    : QObject(parent), m_events(events),
      m_repeats([this](int type, int detail) { emit recorded(type, detail); }) {}

XRecordListener::~XRecordListener() {
    stop();
}

quint32 XRecordListener::keysymOf(int keycode) const {
    const int index = keycode - m_minKeycode;
    return index >= 0 && index < m_keysyms.size() ? m_keysyms.at(index) : 0;
}

bool XRecordListener::start(QString* reason, Failure* failure) {
    if (m_running)
        return true;
    auto fail = [&](Failure why, const QString& text) {
        closeAll();
        *reason = text;
        if (failure)
            *failure = why;
        return false;
    };
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
        return fail(NoDisplay, wayland ? QStringLiteral("no X display: a Wayland session offers "
                                                        "no global input to programs")
                                       : QStringLiteral("no X display (DISPLAY is not set)"));
    }
    XErrorTrap::initThreads();
    XErrorTrap trap;
    m_control = XErrorTrap::openDisplay();
    m_data = m_control ? XErrorTrap::openDisplay() : nullptr;
    if (!m_control || !m_data)
        return fail(NoConnection, QStringLiteral("cannot connect to the X display ") +
                                      qEnvironmentVariable("DISPLAY"));
    int major = 0, minor = 0;
    if (!XRecordQueryVersion(m_control, &major, &minor))
        return fail(NoRecordExtension, QStringLiteral("the X server has no RECORD extension"));

    XRecordRange* range = XRecordAllocRange();
    if (!range)
        return fail(NoContext, QStringLiteral("out of memory"));
    if (m_events == Events::Keys) {
        range->device_events.first = KeyPress;
        range->device_events.last = KeyRelease;
    } else {
        range->device_events.first = ButtonPress;
        range->device_events.last = ButtonRelease;
    }
    XRecordClientSpec clients = XRecordAllClients;
    m_context = XRecordCreateContext(m_control, 0, &clients, 1, &range, 1);
    XFree(range);
    XSync(m_control, False);
    if (!m_context || trap.lastError() != 0)
        return fail(NoContext, QStringLiteral("cannot create a RECORD context"));

    if (m_events == Events::Keys) {
        int maxKeycode = 0, perCode = 0;
        XDisplayKeycodes(m_control, &m_minKeycode, &maxKeycode);
        const int count = maxKeycode - m_minKeycode + 1;
        KeySym* syms =
            XGetKeyboardMapping(m_control, static_cast<KeyCode>(m_minKeycode), count, &perCode);
        m_keysyms.clear();
        if (syms && perCode > 0) {
            m_keysyms.reserve(count);
            for (int i = 0; i < count; ++i)
                m_keysyms.append(static_cast<quint32>(syms[std::ptrdiff_t{i} * perCode]));
        }
        if (syms)
            XFree(syms);
    }

    if (!XRecordEnableContextAsync(m_data, m_context, &intercept, reinterpret_cast<XPointer>(this)))
        return fail(NoContext, QStringLiteral("cannot enable the RECORD context"));
    XFlush(m_data);
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail(NoThread, QStringLiteral("cannot make a wake-up pipe: errno %1").arg(errno));
    try {
        m_thread = std::thread(&XRecordListener::run, this);
    } catch (...) {
        return fail(NoThread, QStringLiteral("cannot start the listening thread"));
    }
    m_running = true;
    return true;
}

void XRecordListener::run() {
    pollfd fds[2] = {{ConnectionNumber(m_data), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    for (;;) {
        // Replies already read into Xlib's buffer would not wake poll().
        XRecordProcessReplies(m_data);
        const int ready = poll(fds, 2, m_repeats.hasPending() ? kRepeatWaitMs : -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (ready == 0) {
            m_repeats.flush();
            continue;
        }
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return;
        // Reading hands the recorded data to the RECORD reply handler.
        XEventsQueued(m_data, QueuedAfterReading);
    }
}

void XRecordListener::stop() {
    if (!m_running)
        return;
    const char byte = 1;
    while (write(m_wake[1], &byte, 1) < 0 && errno == EINTR) {
    }
    if (m_thread.joinable())
        m_thread.join();
    m_repeats.flush(); // a release that came just before the stop
    m_running = false;
    closeAll();
}

void XRecordListener::closeAll() {
    if (m_control || m_data) {
        XErrorTrap trap;
        if (m_control && m_context) {
            XRecordDisableContext(m_control, m_context);
            XRecordFreeContext(m_control, m_context);
            XSync(m_control, False);
        }
        if (m_data)
            XCloseDisplay(m_data);
        if (m_control)
            XCloseDisplay(m_control);
    }
    m_control = nullptr;
    m_data = nullptr;
    m_context = 0;
    for (int& fd : m_wake) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}
