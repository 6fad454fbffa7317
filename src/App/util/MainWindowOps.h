#pragma once

#include <Qt>

#include <functional>

class QObject;

/// What the code below the windows asks of the main window, typed, so the compiler sees each
/// call and its arguments. The browser main window implements it; the start makes it the main
/// window (`AppHelper::setMainWindow`), and the tests put their recorder of these calls there.
class MainWindowOps {
public:
    virtual ~MainWindowOps();

    /// With `close` the privacy window closes; without, it shows again unless the privacy state
    /// is agreed. Nothing without a privacy window.
    virtual void hidePrivacyWindow(bool close) = 0;
    /// Refreshes the recording list of the device page.
    virtual void updateSoundRecording() = 0;

    /// The main window when it offers these operations; null otherwise.
    static MainWindowOps* current();
    /// The operations of `window` (a main window a caller was given); null when it has none.
    static MainWindowOps* of(QObject* window);
    /// Runs `call` on the main window with the connection kind a call by name would use: a
    /// queued call runs in the window's thread and is dropped when the window goes first.
    /// False when there is no such window.
    static bool invoke(Qt::ConnectionType kind, std::function<void(MainWindowOps&)> call);
    /// The same on `window`.
    static bool invokeOn(QObject* window, Qt::ConnectionType kind,
                         std::function<void(MainWindowOps&)> call);
};
