#pragma once

#include <functional>

/// The program's one way to end, whoever asks (the tray, "sdk/quit", a session logout's
/// SIGTERM or SIGHUP, Ctrl+C's SIGINT): device settings saved and devices released, the REST
/// service and the web server stopped, the event loop left with exit code 0; the instance lock
/// and socket go as the start-up unwinds. Once a main window exists its system events take the
/// signals, and the window's quit sequence runs.
class QuitRoutine {
public:
    QuitRoutine() = delete;

    /// Once the application object exists, on the GUI thread: stops the services whenever the
    /// event loop ends, and turns SIGTERM and SIGINT into `quit` (through a pipe written by the
    /// signal handler and read on the GUI thread). SIGHUP, the end of the terminal session,
    /// counts the same. A second call does nothing.
    static void install();
    /// What a terminating signal runs on the GUI thread instead of `quit`; an empty handler
    /// restores `quit`. The main window's system events install theirs.
    static void setSignalHandler(std::function<void()> handler);
    /// On the GUI thread: the quit of "sdk/quit".
    static void quit();
    /// What every quit path ends with: the REST service and the web server are stopped.
    static void stopServices();
};
