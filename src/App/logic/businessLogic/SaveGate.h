#pragma once

#include <QString>
#include <QStringList>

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

    /// How long `close` waits for the saves it woke.
    static constexpr int kCloseBoundMs = 10000;

    /// One save thread's pass, from the start of its run to its end. `what` names the save in
    /// the log of a close that leaves it. `wake` (may be empty) is called, on the closing
    /// thread, to end a wait of the save's own; the save then finds the gate closed.
    class Pass {
    public:
        explicit Pass(const QString& what, std::function<void()> wake = {});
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
    /// gate has ended, or after `boundMs` with the names of the saves still running (empty when
    /// none is left): their threads may still touch the logger, the settings and the
    /// application object, so the caller must end the process without its clean-up
    /// (`endProcessNow`). Closing again changes nothing and leaves nothing.
    static QStringList close(int boundMs = kCloseBoundMs);
    /// Ends the process at once with `code` after a close that left saves: logs each of them
    /// and the end, then leaves without running a destructor (theirs included), the log being
    /// written line by line already.
    [[noreturn]] static void endProcessNow(int code, const QStringList& left);
    /// Save threads that hold a pass.
    static int passing();
};
