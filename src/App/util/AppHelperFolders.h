#pragma once

#include <QByteArray>
#include <QString>

/// The program's folders and the file operations on them (the data root and its rule:
/// DataRoot.h).
namespace AppHelperFolders {

/// The program's folder, asked anew on every call.
QString applicationDirPath();
/// The program's folder, read once and kept.
QString appDirPath();
/// Creates the folder and its missing parents when it does not exist.
void mkpath(const QString& dir);
/// removeDirExcept on a folder that exists; true when it does not.
bool clearDir(const QString& dir, const QString& keepList);
/// Empties a folder except the entries named in the comma-separated keep list (at any depth)
/// and removes it when nothing visible is left. Links are removed, never followed.
bool removeDirExcept(const QString& dir, const QString& keepList);
bool removeFile(const QString& path);
/// Replaces the file with the bytes; nothing happens when it cannot be opened.
void writeFile(const QString& path, const QByteArray& bytes);
/// Opens a file or folder with the desktop's associated program.
void openLocalFile(const QString& path);
/// True only when the source exists, the target does not and the copy succeeded.
bool copyFileIfAbsent(const QString& source, const QString& target);
/// Absolute path of a file under the program folder; empty when it is missing.
QString resourcePath(const QString& path);
/// Creates a folder; a relative path lies under the program folder.
void ensureDir(const QString& path);

} // namespace AppHelperFolders
