#pragma once

#include <QByteArray>
#include <QString>

/// The program's folders and the file operations on them; AppHelper keeps the data root these
/// rules pick.
namespace AppHelperFolders {

/// The rule behind AppHelper::GetAppDataPath: the program folder when it holds
/// "config/pelorin.ini", else the per-user folder with its last occurrence of the application
/// name cut off and "morvanetavrel" in its place.
QString resolveDataRoot(const QString& appDir, const QString& userDataDir, const QString& appName);
/// resolveDataRoot for this process: its folder, its per-user data folder and its name.
QString computeDataRoot();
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
