#pragma once

#include "systems/DesktopLauncher.h"

#include <QObject>

/// The desktop session's launcher: programs started without a shell and with the user's umask
/// (UserProcess), addresses and files opened through xdg-open, the screen saver over D-Bus
/// (else loginctl) and the window manager's "showing desktop" state.
class XdgDesktopLauncher : public DesktopLauncher {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override;
    /// Opens the address with openWithDesktop(); false when xdg-open could not be started.
    bool openUrl(const QUrl& url) override;
    bool lockScreen(QString* error) override;
    bool showDesktop(QString* error) override;

    /// Makes what Qt's own callers open through QDesktopServices (links of labels) for the
    /// web, file and mail schemes go to openWithDesktop(): Qt would start the desktop's opener
    /// with our private umask and through a joined command line. Their answer is only that
    /// the handler was called. Called once at start.
    static void takeDesktopServices();
    /// Starts xdg-open for the address as a UserProcess; false when it could not be started.
    static bool openWithDesktop(const QUrl& url);

private:
    /// Sets _NET_SHOWING_DESKTOP to the opposite of its current value on the root window.
    static bool toggleShowingDesktop(QString* error);
};

/// Receives the addresses QDesktopServices is asked to open.
class DesktopUrlHandler : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url);
};
