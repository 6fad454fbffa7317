#pragma once

#include "HotkeyHandler.h"

#include <QString>

/// The process's one global keyboard hook: named handlers see every key event of the desktop,
/// and Ctrl+Shift+Alt with Z, X, G, A, P, Y, U, V or B is kept from every other program.
/// GUI thread only.
class WinHook {
public:
    /// Installs the hook when none is, then stores the handler, replacing one of that name.
    static void registerHotkey(const QString& name, HotkeyHandler handler);
    /// Removes one handler (the hook goes with the last); an empty name removes all and the hook.
    static void unregisterHotkey(const QString& name);
    static void installHook();
    static void removeHook();
    /// While paused no handler runs and no key is kept from other programs.
    static void setPaused(bool paused);
    static bool isPaused();
    static bool isHookInstalled();

private:
    static void hookProc(int type, int keycode);
};
