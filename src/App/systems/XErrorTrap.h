#pragma once

struct _XDisplay;

/// Catches X protocol errors for its lifetime instead of Xlib's default, which ends the process.
class XErrorTrap {
public:
    XErrorTrap();
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    /// The error code of the last error seen while this trap was set (0: none).
    int lastError() const;
    void reset();
    /// Makes sure Xlib is set up for connections on several threads; call before any other.
    static void initThreads();

    /// Opens a connection to the display of DISPLAY, as XOpenDisplay does, whose loss ends
    /// nothing: Xlib's own end of the process is replaced (catchConnectionLoss), so the call
    /// that met the loss returns and the next ones return at once. Null without a display.
    static _XDisplay* openDisplay();
    /// From now on a lost X connection (the session ended, the X server died) is said once in
    /// the log and the Xlib call that met it returns, so the quit that runs or follows ends its
    /// X work and goes on: without it Xlib, or the handler Qt's X11 platform puts in place when
    /// it connects, ends the process with exit(1) in the middle of it. Called once the
    /// application object exists; process-wide.
    static void catchConnectionLoss();
    /// Whether an X connection of the process was lost.
    static bool connectionLost();

private:
    void* m_previous;
    int m_outerError;
};
