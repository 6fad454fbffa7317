#pragma once

#include <QString>

/// The user's private folder for sockets and locks: the runtime folder when it is the user's
/// alone, else a folder of our own under the temp folder, never a shared name there.
class RuntimeFolder {
public:
    RuntimeFolder() = delete;

    /// The folder for this process, decided once per call from "XDG_RUNTIME_DIR" and the temp
    /// folder. Empty, with an ERROR line, when no private folder can be had.
    static QString path();

    /// The same with the runtime folder and the temp folder given. No folder but the one it
    /// creates for itself ever has its mode changed.
    static QString resolve(const QString& runtimeDir, const QString& tempDir);

    /// Whether the path is a folder (not a link) owned by this user with mode 0700.
    static bool isPrivate(const QString& folder);
};
