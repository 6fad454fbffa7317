#pragma once

#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <sys/types.h>

class QFile;

/// The one place that decides the modes of the user's own files and folders: the process umask
/// that makes everything new private, and the narrowing of what an older run or another program
/// left readable by others. Settings, lists, logs, the record store, runtime folders and crash
/// files all hold private data (credentials, transcripts, tokens). What is the user's rather
/// than the program's (programs started for the user, files the user saves elsewhere) gets the
/// umask the user started us with instead.
class PrivateFiles {
public:
    PrivateFiles() = delete;

    static constexpr mode_t FileMode = 0600;
    static constexpr mode_t FolderMode = 0700;

    /// Makes every file and folder the process creates from now on the user's alone. Called
    /// before anything is written; the umask it replaces the first time is kept as the user's.
    static void restrictUmask();
    /// The user's umask: the one the process had before restrictUmask() first ran (the current
    /// one while it has not run).
    static mode_t userUmask();
    /// For a file the program has just created on the user's behalf (a download): outside the
    /// data root it gets the mode the user's umask gives a new file; under the data root it
    /// stays private. False when the mode could not be set.
    static bool giveUserMode(int descriptor, const QString& path, const QString& dataRoot);
    /// The same for a file another part wrote there (the browser engine's downloads): opened
    /// without following a link, and only a regular file of this user's is changed.
    static bool giveUserMode(const QString& path, const QString& dataRoot);

    /// Opens the path for reading without following a link at its last name, and without
    /// waiting on a pipe put in its place; `file` then holds the descriptor (closed with it)
    /// and `info` its status. False, with errno telling why, when it cannot be opened.
    static bool openNoFollow(const QString& path, QFile& file, struct stat& info);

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
