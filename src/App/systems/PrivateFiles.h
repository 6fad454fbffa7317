#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

/// The one place that decides the modes of the user's own files and folders: the process umask
/// that makes everything new private, and the narrowing of what an older run or another program
/// left readable by others. Settings, lists, logs, the record store, runtime folders and crash
/// files all hold private data (credentials, transcripts, tokens).
class PrivateFiles {
public:
    PrivateFiles() = delete;

    static constexpr mode_t FileMode = 0600;
    static constexpr mode_t FolderMode = 0700;

    /// Makes every file and folder the process creates from now on the user's alone. Called
    /// before anything is written.
    static void restrictUmask();

    /// Narrows an existing file to 0600 or folder to 0700 when it is this user's and wider;
    /// links and other kinds are left alone. True when the path is now private (or missing).
    static bool narrow(const QString& path);
    /// Creates the folder and its missing parents; the folder itself is narrowed to 0700.
    static bool makeFolder(const QString& path);
    /// Creates an empty file 0600 when none exists, then narrows what is there; false when the
    /// file can neither be made nor made private.
    static bool makeFile(const QString& path);

    /// Whether the path is a folder (not a link) of this user's with mode 0700.
    static bool isPrivateFolder(const QString& path);
    /// A folder of this user's alone: made now with 0700, or already there with that mode and
    /// owner. An existing folder is never re-moded: it may be someone else's choice.
    static bool claimFolder(const QString& path);

    /// At start: the root, each of its direct folders, and each known file (relative to the
    /// root) narrowed. Nothing deeper is visited, so a large record folder costs nothing.
    static void narrowTree(const QString& root, const QStringList& knownFiles);
};
