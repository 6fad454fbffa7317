#include "SelectionWatcher.h"

#include "systems/XErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/record.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void intercept(XPointer closure, XRecordInterceptData* data) {
    // A core device event is 32 bytes: type, detail, sequence, the server time (32 bits at
    // offset 4), root, event, child, then root x and y as signed 16-bit values at offsets 20
    // and 22.
    if (data->category == XRecordFromServer && data->data && data->data_len * 4 >= 24) {
        const unsigned char* bytes = data->data;
        const int type = bytes[0] & 0x7f;
        std::uint32_t time = 0;
        std::int16_t x = 0, y = 0;
        std::memcpy(&time, bytes + 4, sizeof time);
        std::memcpy(&x, bytes + 20, sizeof x);
        std::memcpy(&y, bytes + 22, sizeof y);
        if (type == ButtonPress || type == ButtonRelease)
            reinterpret_cast<SelectionWatcher*>(closure)->onButton(type == ButtonPress, bytes[1], x,
                                                                   y, time);
    }
    XRecordFreeData(data);
}

/// Whether server time a is at or after b (the 32-bit millisecond clock wraps).
bool notBefore(std::uint32_t a, std::uint32_t b) {
    return std::int32_t(a - b) >= 0;
}
} // namespace

SelectionWatcher& SelectionWatcher::instance() {
    static SelectionWatcher watcher;
    return watcher;
}

std::uint32_t SelectionWatcher::pack(int x, int y) {
    return (std::uint32_t(x) & 0xFFFFu) | ((std::uint32_t(y) & 0xFFFFu) << 16);
}

bool SelectionWatcher::setCallback(Callback callback) {
    std::lock_guard<std::mutex> lock(m_callbackLock);
    m_callback = callback;
    return callback != nullptr;
}

void SelectionWatcher::removeCallback(Callback callback) {
    std::lock_guard<std::mutex> lock(m_callbackLock);
    if (m_callback == callback)
        m_callback = nullptr;
}

void SelectionWatcher::fire() {
    std::lock_guard<std::mutex> lock(m_callbackLock);
    if (m_callback)
        m_callback(m_point, 0);
}

void SelectionWatcher::onButton(bool press, int button, int rootX, int rootY, std::uint32_t time) {
    if (button != Button1)
        return;
    if (press) {
        // A release still waiting for its owner change is judged now, on the changes before
        // this press: the selection this press goes on to make is its own.
        if (m_pending)
            judgePending(true, time);
        m_pressed = true;
        m_pressTime = time;
        return;
    }
    if (!m_pressed)
        return;
    m_pressed = false;
    // Judged when the delay is over: many programs take PRIMARY only on the release, and the
    // owner change comes on the other connection, in no fixed order with the button events.
    m_pending = true;
    m_pendingPressTime = m_pressTime;
    m_dueMs = nowMs() + m_delayMs.load();
    m_point = pack(rootX < 0 ? 0 : rootX, rootY < 0 ? 0 : rootY);
}

void SelectionWatcher::onOwnerChange(std::uint32_t time) {
    constexpr std::size_t kKept = 16;
    if (m_ownerChanges.size() == kKept)
        m_ownerChanges.erase(m_ownerChanges.begin());
    m_ownerChanges.push_back(time);
}

void SelectionWatcher::drainOwnerChanges() {
    while (XPending(m_control)) {
        XEvent event;
        XNextEvent(m_control, &event);
        if (event.type == m_fixesEventBase + XFixesSelectionNotify)
            onOwnerChange(
                std::uint32_t(reinterpret_cast<XFixesSelectionNotifyEvent*>(&event)->timestamp));
    }
}

void SelectionWatcher::judgePending(bool bounded, std::uint32_t end) {
    m_pending = false;
    // A round trip: every owner change the server made before now has arrived.
    XSync(m_control, False);
    drainOwnerChanges();
    // By the server's clock: a change since the press, up to the end of the delay or the next
    // press.
    const bool changed =
        std::any_of(m_ownerChanges.begin(), m_ownerChanges.end(), [&](std::uint32_t change) {
            return notBefore(change, m_pendingPressTime) && !(bounded && notBefore(change, end));
        });
    if (changed)
        fire();
}

bool SelectionWatcher::enable(std::string* reason) {
    if (isEnabled())
        return true;
    auto fail = [&](const char* text) {
        closeAll();
        *reason = text;
        return false;
    };
    m_control = XErrorTrap::openDisplay();
    m_data = m_control ? XErrorTrap::openDisplay() : nullptr;
    if (!m_control || !m_data)
        return fail("cannot connect to the X display");
    int fixesError = 0, major = 0, minor = 0;
    if (!XFixesQueryExtension(m_control, &m_fixesEventBase, &fixesError) ||
        !XFixesQueryVersion(m_control, &major, &minor))
        return fail("the X server has no XFIXES extension");
    if (!XRecordQueryVersion(m_control, &major, &minor))
        return fail("the X server has no RECORD extension");
    XFixesSelectSelectionInput(m_control, DefaultRootWindow(m_control), XA_PRIMARY,
                               XFixesSetSelectionOwnerNotifyMask);
    XRecordRange* range = XRecordAllocRange();
    if (!range)
        return fail("out of memory");
    range->device_events.first = ButtonPress;
    range->device_events.last = ButtonRelease;
    XRecordClientSpec clients = XRecordAllClients;
    m_context = XRecordCreateContext(m_control, 0, &clients, 1, &range, 1);
    XFree(range);
    XSync(m_control, False);
    if (!m_context)
        return fail("cannot create a RECORD context");
    if (!XRecordEnableContextAsync(m_data, m_context, &intercept, reinterpret_cast<XPointer>(this)))
        return fail("cannot enable the RECORD context");
    XFlush(m_data);
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail("cannot make a wake-up pipe");
    m_pressed = m_pending = false;
    m_ownerChanges.clear();
    try {
        m_thread = std::thread(&SelectionWatcher::run, this);
    } catch (...) {
        return fail("cannot start the watcher thread");
    }
    return true;
}

void SelectionWatcher::disable() {
    if (!m_thread.joinable())
        return;
    const char byte = 1;
    if (write(m_wake[1], &byte, 1) < 0) {
        // A full pipe already holds a wake-up.
    }
    m_thread.join();
    closeAll();
}

void SelectionWatcher::closeAll() {
    if (m_context && m_control) {
        XRecordDisableContext(m_control, m_context);
        XRecordFreeContext(m_control, m_context);
        XSync(m_control, False);
    }
    m_context = 0;
    if (m_data)
        XCloseDisplay(m_data);
    if (m_control)
        XCloseDisplay(m_control);
    m_data = m_control = nullptr;
    for (int& fd : m_wake) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

void SelectionWatcher::run() {
    pollfd fds[3] = {{ConnectionNumber(m_control), POLLIN, 0},
                     {ConnectionNumber(m_data), POLLIN, 0},
                     {m_wake[0], POLLIN, 0}};
    for (;;) {
        drainOwnerChanges();
        // Replies already read into Xlib's buffer would not wake poll().
        XRecordProcessReplies(m_data);
        int timeout = -1;
        if (m_pending)
            timeout = int(std::max<std::int64_t>(0, m_dueMs - nowMs()));
        const int ready = poll(fds, 3, timeout);
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[2].revents != 0)
            return;
        if ((fds[0].revents | fds[1].revents) & (POLLERR | POLLHUP | POLLNVAL))
            return;
        if (fds[1].revents & POLLIN)
            XEventsQueued(m_data, QueuedAfterReading);
        if (m_pending && nowMs() >= m_dueMs)
            judgePending(false, 0);
    }
}
