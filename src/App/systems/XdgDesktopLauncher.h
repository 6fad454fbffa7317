#pragma once

#include "systems/DesktopLauncher.h"

/// The desktop session's launcher: QProcess without a shell, the desktop services for
/// addresses, the screen saver over D-Bus (else loginctl) and the window manager's
/// "showing desktop" state.
class XdgDesktopLauncher : public DesktopLauncher {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override;
    bool openUrl(const QUrl& url) override;
    bool lockScreen(QString* error) override;
    bool showDesktop(QString* error) override;

private:
    /// Sets _NET_SHOWING_DESKTOP to the opposite of its current value on the root window.
    static bool toggleShowingDesktop(QString* error);
};
