#pragma once

#include <QString>

/// The main program's application services: the data root and the helpers built on it.
class AppHelper {
public:
    /// The one instance; made on the first call and kept until the process ends.
    static AppHelper* instance();

    /// The folder every data file of the program lies under; fixed by its first computation.
    QString GetAppDataPath();
    /// The program's folder, asked anew on every call.
    static QString applicationDirPath();
    /// The program's folder, read once and kept.
    static QString appDirPath();
    /// Creates the folder and its missing parents when it does not exist.
    static void mkpath(const QString& dir);
    /// mkpath of the data root followed by a relative path that starts with "/".
    void mkpathInDataDir(const QString& relative);

    /// The rule behind GetAppDataPath: the program folder when it holds "config/pelorin.ini",
    /// else the per-user folder with its last occurrence of the application name cut off and
    /// "morvanetavrel" in its place.
    static QString resolveDataRoot(const QString& appDir, const QString& userDataDir,
                                   const QString& appName);

private:
    AppHelper() = default;
    AppHelper(const AppHelper&) = delete;
    AppHelper& operator=(const AppHelper&) = delete;

    QString m_dataRoot;
};
