#pragma once

#include <functional>

/// Hands work from any thread to the GUI thread and waits for it, unless the program is
/// quitting or the REST service is stopping, when nobody would be left to run it.
class GuiThread {
public:
    GuiThread() = delete;

    /// Runs the work now on the GUI thread; from another thread it queues it and waits. False,
    /// without running it, when calls are refused or no application exists.
    static bool run(std::function<void()> work);
    /// While refused, `run` returns false at once and every waiting caller is released; work
    /// already queued then does not run.
    static void setRefused(bool refused);
    static bool refused();
    /// How many threads wait for the GUI thread right now (diagnostics and tests).
    static int waitingCallers();
    /// Releases every waiting caller when the application is about to quit; called on the GUI
    /// thread by the users of `run` as they start.
    static void watchQuit();
};

/// Shorthand for GuiThread::run.
bool runOnGuiThread(std::function<void()> work);
