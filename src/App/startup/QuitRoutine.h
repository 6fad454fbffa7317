#pragma once

/// The program's one way to end, whoever asks (the tray, "sdk/quit", a session logout's
/// SIGTERM, Ctrl+C's SIGINT): device settings saved and devices released, the REST service and
/// the web server stopped, the event loop left with exit code 0; the instance lock and socket
/// go as the start-up unwinds.
class QuitRoutine {
public:
    QuitRoutine() = delete;

    /// Once the application object exists, on the GUI thread: stops the services whenever the
    /// event loop ends, and turns SIGTERM and SIGINT into `quit` (through a pipe written by the
    /// signal handler and read on the GUI thread). A second call does nothing.
    static void install();
    /// On the GUI thread: the quit of "sdk/quit".
    static void quit();
    /// What every quit path ends with: the REST service and the web server are stopped.
    static void stopServices();
};
