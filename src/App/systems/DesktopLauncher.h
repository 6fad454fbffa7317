#pragma once

#include <QString>
#include <QStringList>

class QUrl;

/// Starts programs and opens addresses and folders for the desktop actions; the one seam
/// between the operating-system actions and the session they act on, so tests can record.
class DesktopLauncher {
public:
    virtual ~DesktopLauncher();

    /// Starts the program detached with the arguments as they are (no shell); false when it
    /// could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
    /// Opens a web address or a local file/folder URL with the desktop's handler.
    virtual bool openUrl(const QUrl& url) = 0;
    /// Locks the session; on failure the reason goes to error.
    virtual bool lockScreen(QString* error) = 0;
    /// Toggles the desktop's "show desktop" state; on failure the reason goes to error.
    virtual bool showDesktop(QString* error) = 0;

    /// The launcher in use: the desktop session's unless a test put another.
    static DesktopLauncher& instance();
    /// Puts a launcher in place (not owned; null restores the session's); returns the one
    /// that was in place.
    static DesktopLauncher* setInstance(DesktopLauncher* launcher);
};
