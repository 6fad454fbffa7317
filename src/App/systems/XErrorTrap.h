#pragma once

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

private:
    void* m_previous;
    int m_outerError;
};
