#pragma once

#include <QProcess>

namespace testsupport {

/// A window manager (openbox) on the test's X display for the life of the object, as a desktop
/// without a tray host has one; `running` is false where it could not be started.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool running() const { return m_running; }

    /// Takes the tray selection of screen 0, as a tray host does when it starts.
    void startTrayHost();
    void releaseTray();

    /// Whether a window near the top of the tree (a client or its frame) has this WM_CLASS class.
    bool hasClientOfClass(const char* wanted);

private:
    bool managerAnnounced();
    bool findClass(unsigned long window, const char* wanted, int depth);

    // Xlib's types stay out of this header: its macros (None, Bool, Status) break other code.
    void* m_display = nullptr;
    QProcess m_process;
    unsigned long m_tray = 0;
    bool m_running = false;
};

} // namespace testsupport
