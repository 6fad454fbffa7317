#pragma once

#include <Qt>

#include <functional>

class DeviceContext;
class QObject;
class QString;
class QTabWidget;
class QWidget;

/// What the code below the windows asks of the main window, typed, so the compiler sees each
/// call and its arguments. The browser main window implements it; the start makes it the main
/// window (`AppHelper::setMainWindow`), and the tests put their recorder of these calls there.
/// The window's slots that callers reach by name on purpose are not here.
class MainWindowOps {
public:
    virtual ~MainWindowOps();

    /// With `close` the privacy window closes; without, it shows again unless the privacy state
    /// is agreed. Nothing without a privacy window.
    virtual void hidePrivacyWindow(bool close) = 0;
    /// Refreshes the recording list of the device page.
    virtual void updateSoundRecording() = 0;
    /// The device whose privacy answer the window waits for; null when none.
    virtual DeviceContext* pendingPrivacyContext() const = 0;
    /// Starts the program's shutdown and returns at once; `checked` is not used.
    virtual void quitApplication(bool checked) = 0;
    /// Opens a device once the user has answered its privacy page: builds its pages.
    virtual void deviceAuthorized(DeviceContext* context) = 0;
    /// Takes a device out of the window and the run environment without deleting its context.
    virtual void detachDevice(DeviceContext* context) = 0;
    /// Applies the user's area: the edition's languages, the recognition language, the proxy.
    virtual void updateAreaLanguage() = 0;
    /// The current tab's page view; null when there is none.
    virtual QWidget* currentPageView() const = 0;
    /// Whether the dispatcher recognises with the streaming Google engine; the typing reads it.
    virtual void setGoogleEngine(bool on) = 0;
    /// Opens the file-search page.
    virtual void onOpenEverything() = 0;
    /// The device tab widget; null when the window has none.
    virtual QTabWidget* webTabWidget() const = 0;
    /// The address of the page view in tab `index`; empty out of range or for no page view.
    virtual QString pageUrlAt(int index) const = 0;
    /// Hands the firmware prompt flag to the device page.
    virtual void showFirmwareUpgrade(int flag) = 0;
    /// Maximises the window, or restores it when it is maximised; `checked` is not used.
    virtual void btnMenu_Max_clicked(bool checked) = 0;

    /// The main window when it offers these operations; null otherwise.
    static MainWindowOps* current();
    /// That window as a widget; null when there is none or it is no widget.
    static QWidget* currentWidget();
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
