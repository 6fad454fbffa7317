// The update packages of UpgradeHelper: what a downloaded package is, and the file work it
// needs (folder copy, MD5, zip extraction).

#include "util/UpgradeHelper.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "util/AppHelper.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>

#include <QtGui/private/qzipreader_p.h>

namespace {

// The relative path must begin with "/", since it is appended directly to the data root.
QString dataPath(const QString& relative) {
    return AppHelper::instance()->GetAppDataPath() + relative;
}

/// Where an archive entry lands under the folder; empty when it would land outside.
QString entryTarget(const QString& folder, const QString& entryPath) {
    // Example with folder "/data": "config/a.json" gives "/data/config/a.json". "/etc/x" is
    // absolute, and "a/../../x" has a ".." segment, so both give empty. "." cleans to "/data"
    // itself, which fails the prefix test and also gives empty.
    if (entryPath.isEmpty() || QDir::isAbsolutePath(entryPath))
        return QString();
    const QStringList segments = entryPath.split(QLatin1Char('/'));
    if (segments.contains(QStringLiteral("..")))
        return QString();
    const QString base = QDir::cleanPath(folder);
    const QString target = QDir::cleanPath(base + QLatin1Char('/') + entryPath);
    if (!target.startsWith(base + QLatin1Char('/')))
        return QString();
    return target;
}

// The data goes to a temporary file that commit renames into place, so a failed or short write
// leaves any earlier file at the target untouched. A failed mkpath shows up as a failed open.
bool writeEntry(const QString& target, const QByteArray& data) {
    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

// Uses m_targetFile, so it must run before the next startDownload replaces that path.
void UpgradeHelper::onPackageDownloaded(const QString& version, const QString& md5) {
    handlePackage(m_targetFile, version, md5);
}

// A missing, unreadable or invalid manifest, or any upgrade_type other than "config" (compared
// without case), makes the archive a program package that is only recorded. A manifest that is a
// JSON array gives an empty object and so also counts as a program package.
void UpgradeHelper::handlePackage(const QString& packagePath, const QString& version,
                                  const QString& md5) {
    const QString manifestPath = extractManifest(packagePath);
    QLOG_DEBUG() << "extracted manifest:" << manifestPath;
    QFile manifest(manifestPath);
    if (manifestPath.isEmpty() || !manifest.open(QIODevice::ReadOnly)) {
        writePackageInfo(packagePath, version, md5);
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(manifest.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        QLOG_WARN() << "Failed to parse JSON " << manifestPath << " :" << error.errorString();
        writePackageInfo(packagePath, version, md5);
        return;
    }
    const QJsonObject object = document.object();
    const QString type = object.value(QStringLiteral("upgrade_type")).toString();
    const QString models = object.value(QStringLiteral("upgrade_models")).toString();
    if (type.compare(QLatin1String("config"), Qt::CaseInsensitive) == 0)
        applyConfigPackage(packagePath, version, md5, models);
    else
        writePackageInfo(packagePath, version, md5);
}

// Takes the first file entry whose path ends in "manifest.json" in any case, so
// "pkg/Manifest.JSON" qualifies. Any failure on that entry stops the search without trying later
// matches, and the result stays empty.
QString UpgradeHelper::extractManifest(const QString& zipPath) {
    QLOG_DEBUG() << "extractManifest:" << zipPath;
    QString result;
    QZipReader reader(zipPath);
    if (!reader.isReadable())
        return result;
    for (const QZipReader::FileInfo& info : reader.fileInfoList()) {
        if (!info.isFile ||
            !info.filePath.endsWith(QLatin1String("manifest.json"), Qt::CaseInsensitive))
            continue;
        // A folder of our own: no guessable name in the shared temporary folder, and the
        // entry's folders (or "..") play no part.
        auto folder = std::make_unique<QTemporaryDir>();
        if (!folder->isValid()) {
            QLOG_WARN() << "extractManifest: no temporary folder:" << folder->errorString();
            break;
        }
        // Qt's reader lists "../a" or "/a" without that prefix and cannot read such an entry
        // back: it gives no manifest.
        const QByteArray data = reader.fileData(info.filePath);
        // A size that differs from the listed size means the reader could not give the entry back
        // whole.
        if (data.size() != info.size) {
            QLOG_WARN() << "extractManifest: cannot read" << info.filePath;
            break;
        }
        const QString fileName = QFileInfo(info.filePath).fileName();
        const QString target = folder->filePath(fileName);
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            QLOG_WARN() << "extractManifest: cannot write" << target;
            break;
        }
        file.write(data);
        file.close();
        QLOG_DEBUG() << "extract file " << fileName << " success!";
        // Keeping the folder in the member keeps the written file alive after this returns. It
        // replaces, and so deletes, the folder of any earlier manifest.
        m_manifestDir = std::move(folder);
        result = target;
        break;
    }
    reader.close();
    return result;
}

void UpgradeHelper::applyConfigPackage(const QString& packagePath, const QString& version,
                                       const QString& md5, const QString& models) {
    // An exact, case-sensitive comparison: fileMd5 gives lower-case hex, so the package digest
    // must be lower case to pass.
    if (fileMd5(packagePath) != md5) {
        QLOG_WARN() << "File " << packagePath << " verification failed.";
        return;
    }
    QLOG_DEBUG() << "File verification passed.";
    // The earlier backup is deleted before copying. A failed backup is only logged and the package
    // is still applied.
    if (!copyDirectory(dataPath(QStringLiteral("/config/device")),
                       dataPath(QStringLiteral("/config/device-bak"))))
        QLOG_WARN() << "backup device config failed\n";
    // A package that did not unpack whole is not recorded: the next check brings it again.
    if (!extractZip(packagePath, AppHelper::instance()->GetAppDataPath())) {
        QLOG_WARN() << "File " << packagePath << " could not be unpacked whole.";
        return;
    }
    // Written only after a complete unpack. currentVersion reads this file, so a later check
    // reports the package version as long as it is newer than the application's.
    const QString versionPath = dataPath(QStringLiteral("/config/VERSION"));
    QSaveFile versionFile(versionPath);
    if (versionFile.open(QIODevice::WriteOnly) && versionFile.write(version.toUtf8()) >= 0 &&
        versionFile.commit()) {
        QLOG_DEBUG() << "VERSION write successful.";
    } else {
        QLOG_WARN() << "Failed to open file " << versionPath << " for writing.";
    }

    const ContextPin context = RunEnv::pinCurrentDevice();
    bool matched = false;
    if (context && context->device) {
        const int model = context->device->modelCode();
        // The models text is a comma list: "101,205" matches a device of model 205. An empty part
        // reads as 0, so it matches only a model of 0.
        for (const QString& part : models.split(QLatin1Char(','), Qt::KeepEmptyParts)) {
            if (part.toInt() == model) {
                QLOG_DEBUG() << "model match. need reload device config.";
                matched = true;
                break;
            }
        }
    }
    // Without a pinned device the reload is also requested, since there is no model to rule it
    // out.
    if (!context || !context->device || matched)
        emit reloadDeviceConfig();
}

// Replaces any earlier record. newPackage is emitted only after the file has been committed.
void UpgradeHelper::writePackageInfo(const QString& packagePath, const QString& version,
                                     const QString& md5) {
    const QJsonObject record{{QStringLiteral("version"), version},
                             {QStringLiteral("package_file"), packagePath},
                             {QStringLiteral("md5"), md5}};
    const QString path = dataPath(QStringLiteral("/config/upgrade_package.json"));
    AppHelper::mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        QLOG_WARN() << "Failed to create JSON file." << path;
        return;
    }
    file.write(QJsonDocument(record).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        QLOG_WARN() << "Failed to create JSON file." << path;
        return;
    }
    QLOG_DEBUG() << "JSON file created successfully.";
    emit newPackage();
}

// Fails when the record is missing, lacks either field, names a file that is gone, or the digest
// differs exactly, case included.
bool UpgradeHelper::verifyPackage() {
    QFile file(dataPath(QStringLiteral("/config/upgrade_package.json")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    const QString packageFile = record.value(QStringLiteral("package_file")).toString();
    const QString md5 = record.value(QStringLiteral("md5")).toString();
    QLOG_DEBUG() << "package_file:" << packageFile << ", md5:" << md5;
    if (packageFile.isEmpty() || md5.isEmpty())
        return false;
    if (!QFile::exists(packageFile)) {
        QLOG_DEBUG() << "File " << packageFile << " does not exist.";
        return false;
    }
    if (fileMd5(packageFile) == md5) {
        QLOG_DEBUG() << "File verification passed.";
        return true;
    }
    QLOG_DEBUG() << "File " << packageFile << " verification failed.";
    return false;
}

// The target is emptied first, so the copy mirrors the source instead of merging with an older
// backup. The first failed file or subfolder stops the copy and leaves the target partly filled.
bool UpgradeHelper::copyDirectory(const QString& source, const QString& target) {
    const QDir sourceDir(source);
    if (!sourceDir.exists()) {
        QLOG_WARN() << "Source directory does not exist:" << source;
        return false;
    }
    QDir targetDir(target);
    if (targetDir.exists())
        targetDir.removeRecursively();
    // A failed mkpath is only logged: the copies that follow then fail and return false.
    if (!QDir().mkpath(target))
        QLOG_WARN() << "Failed to create backup directory:" << target;
    const QStringList names =
        sourceDir.entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : names) {
        const QString from = source + QLatin1Char('/') + name;
        const QString to = target + QLatin1Char('/') + name;
        if (QFileInfo(from).isDir()) {
            if (!copyDirectory(from, to))
                return false;
        } else if (!QFile::copy(from, to)) {
            QLOG_WARN() << "Failed to copy file:" << from << "to" << to;
            return false;
        }
    }
    return true;
}

// Gives 32 lower-case hex characters, or empty when the file cannot be opened or read to its end.
QString UpgradeHelper::fileMd5(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Streamed: installers and packages are far larger than one read should hold.
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

// Keeps going after a failed entry so that the rest still land, but then returns false. Entries
// skipped for landing outside the folder do not make the result false.
bool UpgradeHelper::extractZip(const QString& zipPath, const QString& targetFolder) {
    QZipReader reader(zipPath);
    const QVector<QZipReader::FileInfo> entries = reader.fileInfoList();
    // Qt's reader reports a file that is no zip only as an archive without entries; a
    // package without entries has nothing to apply either.
    if (!reader.isReadable() || reader.status() != QZipReader::NoError || entries.isEmpty()) {
        QLOG_WARN() << "extractZip: cannot read" << zipPath;
        return false;
    }
    bool whole = true;
    for (const QZipReader::FileInfo& info : entries) {
        const QString target = entryTarget(targetFolder, info.filePath);
        if (target.isEmpty()) {
            QLOG_WARN() << "extractZip: entry outside the folder passed over:" << info.filePath;
            continue;
        }
        if (info.isDir) {
            QDir().mkpath(target);
            continue;
        }
        // Entries that are neither folders nor regular files, such as links, are passed over
        // silently.
        if (!info.isFile)
            continue;
        // An entry that cannot be read back (a compression Qt's reader lacks, or a name it
        // listed without its "../" or "/" prefix) counts as not written.
        const QByteArray data = reader.fileData(info.filePath);
        if (data.size() != info.size || !writeEntry(target, data)) {
            QLOG_WARN() << "extractZip: cannot write" << target;
            whole = false;
            continue;
        }
        QLOG_TRACE() << "extract file " << info.filePath << " success!";
    }
    reader.close();
    return whole;
}
