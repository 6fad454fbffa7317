#pragma once

#include <functional>

/// Hands work from any thread to the GUI thread and waits for it, unless the program is
/// quitting, or the caller is a REST service thread while that service is stopping: nobody
/// would be left to run it.
class GuiThread {
public:
    GuiThread() = delete;

    /// Marks the current thread, for the scope's life, as one whose hand-overs a refusal
    /// ends: the REST service threads, which its stop must not wait for.
    class RefusableScope {
    public:
        RefusableScope();
        ~RefusableScope();
        RefusableScope(const RefusableScope&) = delete;
        RefusableScope& operator=(const RefusableScope&) = delete;

    private:
        bool m_outer;
    };

    /// Runs the work now on the GUI thread; from another thread it queues it and waits. False,
    /// without running it, when the application quits or none exists, or when calls are
    /// refused and the caller is inside a `RefusableScope`.
    static bool run(std::function<void()> work);
    /// While refused, `run` from a refusable thread returns false at once and every such
    /// waiting caller is released; its work already queued then does not run. Other callers
    /// (the page bridge, timers, plain worker threads) are served as usual.
    static void setRefused(bool refused);
    /// Whether refused or quitting.
    static bool refused();
    /// How many threads wait for the GUI thread right now (diagnostics and tests).
    static int waitingCallers();
    /// Releases every waiting caller when the application is about to quit; called on the GUI
    /// thread by the users of `run` as they start.
    static void watchQuit();
};

/// Shorthand for GuiThread::run.
bool runOnGuiThread(std::function<void()> work);
