/*
 * Picks the folder for all program data and creates folders under it. The program's own folder
 * wins when it holds the marker ini file; otherwise the per-user folder is used, with the last
 * occurrence of the application name replaced by a fixed name. The choice is made on the first
 * call to dataRoot and kept in a function-local static.
 */
#include "util/DataRoot.h"

#include "QsLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString DataRoot::resolveDataRoot(const QString& appDir, const QString& userDataDir,
                                  const QString& appName) {
    if (QFileInfo::exists(appDir + QStringLiteral("/config/pelorin.ini"))) {
        QLOG_DEBUG() << "GetAppDataPath:" << appDir;
        return appDir;
    }
    // An empty name, or one not found in the folder, leaves the per-user folder unchanged. For
    // example, "/home/u/.local/share/Org/App" with the name "App" gives
    // "/home/u/.local/share/Org/morvanetavrel".
    const int at = appName.isEmpty() ? -1 : userDataDir.lastIndexOf(appName);
    if (at < 0)
        return userDataDir;
    return userDataDir.left(at) + QStringLiteral("morvanetavrel");
}

QString DataRoot::computeDataRoot() {
    return resolveDataRoot(QCoreApplication::applicationDirPath(),
                           QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                           QCoreApplication::applicationName());
}

QString DataRoot::dataRoot() {
    // A function-local static is initialised once, even when threads race, so every caller sees
    // the first computed root.
    static const QString root = computeDataRoot();
    return root;
}

void DataRoot::mkpathInDataDir(const QString& relative) {
    QDir dir(dataRoot() + relative);
    // mkpath(".") on a missing folder creates every missing parent in the chain as well.
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));
}
