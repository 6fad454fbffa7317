#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QSystemTrayIcon;
class QWidget;

/// The program's one shutdown, whichever window or path asks for it (the tray's Quit, a
/// terminating signal, the end of the session, a restart): a worker runs the steps in order
/// and hands each one that touches GUI-thread objects to the GUI thread, waiting for it.
class QuitSequence {
public:
    QuitSequence() = delete;

    /// The services the steps call. Tests replace them; `defaultHooks` are the program's.
    struct Hooks {
        std::function<void()> quitUpgradeService;
        std::function<void()> clearRegistry;
        std::function<void()> saveAll;
        /// GUI thread.
        std::function<void()> stopWordCapture;
        std::function<void()> markOpened;
        /// GUI thread: ends the meetings still running and hands them to their saves.
        std::function<void()> endMeetings;
        /// Worker: waits a bounded time for the meeting saves still running.
        std::function<void()> waitForSaves;
        /// GUI thread: asks the Bluetooth plug-in to close the device with this id.
        std::function<void(const QString&)> disconnectBluetooth;
        /// GUI thread, before the worker starts: the new process once this one has quit.
        std::function<void()> armRestart;
        /// GUI thread: leaves the event loop.
        std::function<void()> leaveEventLoop;
    };

    /// What one quit acts on.
    struct Request {
        /// Hidden first, deleted (deferred) last; may be null.
        QPointer<QWidget> window;
        QPointer<QSystemTrayIcon> tray;
        /// GUI thread, before anything else: timers and hook handlers that read the devices.
        std::function<void()> stopFirst;
        /// Closes the Bluetooth devices before their contexts go.
        bool bluetoothStep = true;
        /// Starts the program anew after it has quit.
        bool restart = false;
        /// GUI thread, last: runs once the event loop has been told to end (a hand-over to
        /// another program, such as opening a downloaded installer).
        std::function<void()> afterQuit;
    };

    /// Starts the sequence and returns at once; false, doing nothing, when one has already
    /// started in this process (a second quit or restart adds nothing).
    static bool start(const Request& request);
    /// Whether a sequence has started and not finished.
    static bool running();
    /// Whether a sequence has started in this process.
    static bool started();

    /// The steps that need neither the display nor the event loop, at once on the calling
    /// thread: the device settings saved, the first start marked done. For an end the sequence
    /// cannot run to: the X server went away and Qt ends the process.
    static void saveWithoutDisplay();

    static Hooks defaultHooks();
    static void setHooks(const Hooks& hooks);
    /// Tests: the program's hooks again and no sequence started.
    static void reset();
};
