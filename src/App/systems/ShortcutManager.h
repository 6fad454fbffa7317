#pragma once

#include <QString>

/// The start-up entry of the current user's session: the XDG autostart file "Pelorin.desktop".
class ShortcutManager {
public:
    /// Creates or overwrites the entry starting target with the given argument string.
    static bool createStartupShortcut(const QString& targetPath, const QString& arguments);
    /// True when an entry existed and was deleted.
    static bool removeStartupShortcut();
    static bool startupShortcutExists();
    /// Where the entry lives; empty when the configuration folder is unknown.
    static QString startupShortcutPath();
};
