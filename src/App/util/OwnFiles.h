#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

/// The program's own files under the data root: which they are, and what happens to one that
/// fails to parse (reported once, its values not used, kept as "<name>.bad-<time>" before the
/// next write so the user's entries are not overwritten).
///
/// Nothing beside them is swept at start. The rewritten files go through QSaveFile, which on
/// Linux writes into an unnamed file of the folder and gives it a "<name>.XXXXXX" name only
/// for the instant before the rename; such a name is also one a user may give a copy
/// ("record.db.backup"), and the program deletes no file it did not name.
class OwnFiles {
public:
    OwnFiles() = delete;

    /// The files the program itself writes, relative to the data root.
    static QStringList knownFiles();

    /// "<path>.bad-<yyyyMMdd-HHmmss>"; "<time>" stands in for an invalid time.
    static QString badName(const QString& path, const QDateTime& when);
    /// The ERROR line and error event about a file that failed to parse, once until it is kept
    /// aside.
    static void reportBroken(const QString& path, const QString& problem);
    /// Renames the file to a free "<name>.bad-<time>" name; that name, or empty when the rename
    /// failed. The file may then be reported again. Companions ("<name><suffix>", those that
    /// exist) go along as "<kept name><suffix>", so that they still pair with the kept file (a
    /// database's "-wal" and "-shm"); when one cannot be moved, all are moved back and the
    /// result is empty.
    static QString keepAside(const QString& path, const QStringList& companionSuffixes = {});

    /// A loader found the file unreadable as what it should be: reported once, and the next
    /// write keeps it aside first.
    static void noteBroken(const QString& path, const QString& problem);
    static bool isNotedBroken(const QString& path);
    /// Before writing a file of the program's own: one noted broken is kept aside. False when
    /// that failed; the write must then not replace it.
    static bool keepBeforeWrite(const QString& path);
};
