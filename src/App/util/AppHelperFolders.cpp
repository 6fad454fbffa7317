// The folder rules of AppHelper: kept under its name, since the log lines carry that source.
#include "util/AppHelperFolders.h"

#include "systems/DesktopLauncher.h"

#include "QsLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

QString AppHelperFolders::applicationDirPath() {
    return QCoreApplication::applicationDirPath();
}

QString AppHelperFolders::appDirPath() {
    // A function-local static is filled on the first call only, so a program folder that changes
    // later is not seen here, unlike applicationDirPath.
    static const QString dir = QCoreApplication::applicationDirPath();
    return dir;
}

void AppHelperFolders::mkpath(const QString& dir) {
    // mkpath(".") is taken relative to d's own path, so it creates that folder together with any
    // missing parents.
    QDir d(dir);
    if (!d.exists())
        d.mkpath(QStringLiteral("."));
}

bool AppHelperFolders::clearDir(const QString& dir, const QString& keepList) {
    if (!QFileInfo::exists(dir))
        return true;
    return removeDirExcept(dir, keepList);
}

bool AppHelperFolders::removeDirExcept(const QString& dir, const QString& keepList) {
    QDir folder(dir);
    if (!folder.exists())
        return true;
    // The keep names are compared as whole file names at every depth, so "cache,log" spares each
    // entry named cache or log wherever it lies; an empty keep list splits into one empty name,
    // which no entry has.
    const QStringList keep = keepList.split(QLatin1Char(','));
    bool failed = false;

    const QFileInfoList entries = folder.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (keep.contains(entry.fileName()))
            continue;
        const QString path = entry.absoluteFilePath();
        if (entry.isSymLink() || !entry.isDir()) {
            // A link goes as a link: changing its permissions would change its target.
            if (!entry.isSymLink())
                QFile::setPermissions(path, QFileDevice::WriteOwner);
            if (!QFile::remove(path)) {
                QLOG_DEBUG() << "can't remove : " << path;
                failed = true;
            }
        } else if (!removeDirExcept(path, keepList)) {
            failed = true;
        }
    }

    // The folder itself is removed only when this listing, which leaves out hidden entries, comes
    // back empty.
    const QStringList visible =
        folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    if (visible.isEmpty() && !QDir().rmdir(folder.absolutePath()))
        failed = true;
    return !failed;
}

bool AppHelperFolders::removeFile(const QString& path) {
    return QFile::remove(path);
}

void AppHelperFolders::writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    file.write(bytes);
}

void AppHelperFolders::openLocalFile(const QString& path) {
    DesktopLauncher::instance().openUrl(QUrl::fromLocalFile(path));
}

bool AppHelperFolders::copyFileIfAbsent(const QString& source, const QString& target) {
    // The checks short-circuit in order, so the copy is tried only for a present source and an
    // absent target.
    return QFile::exists(source) && !QFile::exists(target) && QFile::copy(source, target);
}

QString AppHelperFolders::resourcePath(const QString& path) {
    const QString full = QFileInfo(applicationDirPath() + path).absoluteFilePath();
    if (QFileInfo::exists(full))
        return full;
    QLOG_ERROR() << "资源不存在!:" << full;
    return QString();
}

void AppHelperFolders::ensureDir(const QString& path) {
    QString dir = path;
    // Paths such as "/var/x", "C:/data" or ":/icons" are used as they are; "logs" becomes
    // "<program folder>/logs".
    if (!path.startsWith(QLatin1Char('/')) && !path.contains(QLatin1String(":/")))
        dir = QStringLiteral("%1/%2").arg(appDirPath(), path);
    mkpath(dir);
}
