#pragma once

#include <QString>

/// The settings file on disk: the user's alone (0600, it holds proxy credentials and keys),
/// and when it fails to parse, reported once, its values not used, and set aside as
/// "<name>.bad-<time>" before the next write, so that nothing of it is lost or passed on.
class SettingsFile {
public:
    SettingsFile() = delete;

    /// Why the file cannot be trusted ("format error", "a stray quote on line 3", ...); empty
    /// when it can or when there is no file.
    static QString problem(const QString& path);
    /// Narrows an existing file to 0600; false when that fails.
    static bool makePrivate(const QString& path);
    /// Whether values read from the file may be used: false while it fails to parse.
    static bool trusted(const QString& path);
    /// The ERROR line and error event about a broken file, once until it is set aside.
    static void reportOnce(const QString& path, const QString& problem);
    /// Before a write: a missing file is created 0600 (the writer keeps the mode it finds); a
    /// broken one is reported, renamed to "<name>.bad-<time>" and replaced by an empty private
    /// file. False when the file cannot be set aside or made private.
    static bool prepareWrite(const QString& path);
    /// After a write: the file stays 0600 whatever the writer did.
    static void afterWrite(const QString& path);
};
