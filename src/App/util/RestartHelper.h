#pragma once

#include <QStringList>

/// Starts the program anew once this process has quit: settings that need a restart (cache
/// clearing, language, reboot) use it.
class RestartHelper {
public:
    RestartHelper() = delete;

    /// Arms the restart: at the application's about-to-quit the own executable is started
    /// detached with "--after-pid <this pid>", so its single-instance check waits for this
    /// process instead of sending the new one away. Arming again changes nothing.
    static void restartAfterQuit();
    /// Whether a restart is armed in this process.
    static bool isArmed();
    /// The arguments the new process gets.
    static QStringList restartArguments();
};
