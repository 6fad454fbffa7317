#include "util/UpgradeHelper.h"

#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QVersionNumber>

UpgradeHelper* UpgradeHelper::instance()
{
    static UpgradeHelper helper;
    return &helper;
}

QString UpgradeHelper::newerVersion(const QString& fileText, const QString& applicationVersion)
{
    const QString fileVersionText = fileText.trimmed();
    const QVersionNumber fileVersion = QVersionNumber::fromString(fileVersionText);
    if (!fileVersion.isNull() && fileVersion > QVersionNumber::fromString(applicationVersion))
        return fileVersionText;
    return applicationVersion;
}

QString UpgradeHelper::currentVersion() const
{
    // An update that only replaced configuration files records its version here.
    QFile file(AppHelper::instance()->GetAppDataPath() + QStringLiteral("/config/VERSION"));
    QString fileText;
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        fileText = QString::fromUtf8(file.readAll());
    return newerVersion(fileText, QCoreApplication::applicationVersion());
}
