#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Xlib's own name for its display, declared here to keep X11's macros out of this header.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
typedef struct _XDisplay Display;

/// Watches, on a thread with X connections of its own, for a left-button release that ends a
/// text selection (the PRIMARY selection changed hands since the press) and then reports the
/// pointer position to the registered callback.
class SelectionWatcher {
public:
    using Callback = int (*)(std::uint32_t point, std::uint32_t reserved);

    static SelectionWatcher& instance();
    /// Ends a watch still running when the library is unloaded or the process exits.
    ~SelectionWatcher() { disable(); }

    /// Starts the watch; false (with the reason) when the display lacks what it needs.
    bool enable(std::string* reason);
    /// Ends the watch and waits for its thread; no callback runs after it returns.
    void disable();
    bool isEnabled() const { return m_thread.joinable(); }

    void setDelay(int milliseconds) { m_delayMs = milliseconds < 0 ? 0 : milliseconds; }
    bool setCallback(Callback callback);
    /// Clears the callback when it is the registered one; waits for a call under way.
    void removeCallback(Callback callback);

    /// x in the low 16 bits, y in the high 16 bits (root coordinates are never negative).
    static std::uint32_t pack(int x, int y);

    /// Called on the watcher thread with the recorded button events (time: the server's).
    void onButton(bool press, int button, int rootX, int rootY, std::uint32_t time);

private:
    SelectionWatcher() = default;
    void run();
    void closeAll();
    void fire();
    void onOwnerChange(std::uint32_t time);
    void drainOwnerChanges();
    /// Judges the pending release: fires when PRIMARY changed hands since its press (and, when
    /// bounded, before `end`, the next press).
    void judgePending(bool bounded, std::uint32_t end);

    Display* m_control = nullptr;
    Display* m_data = nullptr;
    unsigned long m_context = 0;
    int m_fixesEventBase = 0;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<int> m_delayMs{100};

    std::mutex m_callbackLock;
    Callback m_callback = nullptr;

    // Watcher thread only; times are the server's milliseconds.
    // The latest owner changes, oldest first: a judgement may need one older than the last.
    std::vector<std::uint32_t> m_ownerChanges;
    bool m_pressed = false;
    std::uint32_t m_pressTime = 0;
    bool m_pending = false;
    std::uint32_t m_pendingPressTime = 0;
    std::int64_t m_dueMs = 0;
    std::uint32_t m_point = 0;
};
