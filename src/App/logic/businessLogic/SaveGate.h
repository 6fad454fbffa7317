#pragma once

#include <functional>

/// The end of the process for the saves that outlive the quit's bounded wait.
///
/// A save (recording or meeting) uses the logger, the settings, the device services and Qt's
/// application object, all of which go when `main` returns. Each save thread passes the gate
/// for its whole run (`Pass`) and stops at its next step once the gate is closed; `close`, at
/// the end of `main` and before any of that goes, interrupts the waits of the running saves
/// (their uploads' event loops, their waits for a reply) and returns only once no save runs.
/// What a stopped save leaves is what the next start takes up (a recording's note and WAV) or
/// what it had written so far (a meeting's files and row).
class SaveGate {
public:
    SaveGate() = delete;

    /// One save thread's pass, from the start of its run to its end. `wake` (may be empty) is
    /// called, on the closing thread, to end a wait of the save's own; the save then finds the
    /// gate closed.
    class Pass {
    public:
        explicit Pass(std::function<void()> wake = {});
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        /// False when the gate was closed already: the save does nothing.
        explicit operator bool() const { return m_entered; }

    private:
        bool m_entered = false;
        int m_id = 0;
    };

    /// Whether the process is ending: a save stops at its next step.
    static bool closed();
    /// GUI thread, once the event loop has ended: no save starts afterwards; the running ones
    /// are woken and stop at their next step. Returns once every save thread that passed the
    /// gate has ended. Closing again changes nothing.
    static void close();
    /// Save threads that hold a pass.
    static int passing();
};
