#include "util/AppHelper.h"

#include "QsLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

AppHelper* AppHelper::instance()
{
    // Never destroyed: helpers may still ask for paths while other statics are torn down.
    static AppHelper* const helper = new AppHelper;
    return helper;
}

QString AppHelper::resolveDataRoot(const QString& appDir, const QString& userDataDir,
                                   const QString& appName)
{
    if (QFileInfo::exists(appDir + QStringLiteral("/config/pelorin.ini"))) {
        QLOG_DEBUG() << "GetAppDataPath:" << appDir;
        return appDir;
    }
    const int at = appName.isEmpty() ? -1 : userDataDir.lastIndexOf(appName);
    if (at < 0)
        return userDataDir;
    return userDataDir.left(at) + QStringLiteral("morvanetavrel");
}

QString AppHelper::GetAppDataPath()
{
    if (m_dataRoot.isEmpty())
        m_dataRoot = resolveDataRoot(
            QCoreApplication::applicationDirPath(),
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
            QCoreApplication::applicationName());
    return m_dataRoot;
}

QString AppHelper::applicationDirPath() { return QCoreApplication::applicationDirPath(); }

QString AppHelper::appDirPath()
{
    static const QString dir = QCoreApplication::applicationDirPath();
    return dir;
}

void AppHelper::mkpath(const QString& dir)
{
    QDir d(dir);
    if (!d.exists())
        d.mkpath(QStringLiteral("."));
}

void AppHelper::mkpathInDataDir(const QString& relative) { mkpath(GetAppDataPath() + relative); }
