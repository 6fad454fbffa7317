#pragma once

#include <QDateTime>
#include <QString>

/// The settings file on disk: the user's alone (0600, it holds proxy credentials and keys),
/// and when it fails to parse, reported once and set aside as "<name>.bad-<time>" before the
/// next write, so that what the parser could not read is kept instead of silently dropped.
class SettingsFile {
public:
    SettingsFile() = delete;

    /// Why the file cannot be trusted ("format error", "a stray quote on line 3", ...); empty
    /// when it can or when there is no file.
    static QString problem(const QString& path);
    /// Narrows an existing file to 0600; false when that fails.
    static bool makePrivate(const QString& path);
    /// The ERROR line and error event about a broken file, once until it is set aside.
    static void reportOnce(const QString& path, const QString& problem);
    /// Before a write: a missing file is created 0600 (the writer keeps the mode it finds); a
    /// broken one is reported, renamed to `badName` and replaced by a fresh private file that
    /// holds every key that could be read. False when the file cannot be made private.
    static bool prepareWrite(const QString& path);
    /// After a write: the file stays 0600 whatever the writer did.
    static void afterWrite(const QString& path);
    /// "<path>.bad-<yyyyMMdd-HHmmss>".
    static QString badName(const QString& path, const QDateTime& when);
};
