/*
 * Puts the page set shipped beside the executable into the data folder, links the web server's
 * folder to it, and copies language files the data folder lacks. placeSet first clears what an
 * interrupted placement left behind. It then compares the version and digest in version.json and
 * copies into a hidden sibling folder, which is swapped in by two renames. The web server link is
 * made only once a set with index.html is in place. Every folder and file created is restricted to
 * the owner, and Result gathers the outcome of each step.
 */
#include "startup/SharedPages.h"

#include "QsLog.h"
#include "qui/LanguageWorker.h"
#include "util/AppHelper.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QVersionNumber>

namespace {

const QFileDevice::Permissions PrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QFileDevice::Permissions PrivateFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

struct SetVersion {
    bool valid = false;
    QVersionNumber version;
    QString digest;
};

// A missing file, unreadable JSON or an absent "version" leaves the version null, and the set then
// counts as invalid. The digest is taken as it is, even when empty.
SetVersion readVersion(const QString& folder) {
    QFile file(folder + QStringLiteral("/version.json"));
    SetVersion result;
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    result.version = QVersionNumber::fromString(object.value(QStringLiteral("version")).toString());
    result.digest = object.value(QStringLiteral("digest")).toString();
    result.valid = !result.version.isNull();
    return result;
}

// mkpath also succeeds on an existing folder, and the owner-only permissions are then reapplied to
// its last component.
bool makeFolder(const QString& path) {
    if (!QDir().mkpath(path))
        return false;
    QFile::setPermissions(path, PrivateFolder);
    return true;
}

// Hidden entries are included, and the iterator is not told to follow links, so a linked folder's
// contents are never listed. The first failure stops the copy, and the caller removes the partial
// tree.
bool copyTree(const QString& from, const QString& to) {
    if (!makeFolder(to))
        return false;
    const QDir source(from);
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString target = to + QLatin1Char('/') + source.relativeFilePath(path);
        // Links in a shipped set would lead out of it; only plain files and folders count.
        if (info.isSymLink())
            continue;
        if (info.isDir()) {
            if (!makeFolder(target))
                return false;
        } else if (!QFile::copy(path, target) || !QFile::setPermissions(target, PrivateFile)) {
            QLOG_ERROR() << "shared pages: cannot copy" << path << "to" << target;
            return false;
        }
    }
    return true;
}

// The capture runs from the marker to the end of the file, across lines. It parses only if that
// text is JSON alone; otherwise an empty object is returned, which the merge treats as nothing to
// merge.
QJsonObject readLocalJs(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QJsonObject();
    static const QRegularExpression pattern(QStringLiteral("var __LOCAL__ =(.*)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(file.readAll()));
    return match.hasMatch() ? QJsonDocument::fromJson(match.captured(1).toUtf8()).object()
                            : QJsonObject();
}

// Languages the backend merged into the old set's texts stay with the new set: their md5 is
// recorded, so they would not be fetched again.
void keepMergedLanguages(const QString& oldSet, const QString& newSet) {
    // The shipped texts win on every shared key. Only object-valued keys absent from them are
    // added: an old set with en, fr and de over a shipped en and fr gains de.
    const QString relative = QStringLiteral("/lang/local.js");
    const QJsonObject old = readLocalJs(oldSet + relative);
    QJsonObject shipped = readLocalJs(newSet + relative);
    if (old.isEmpty() || shipped.isEmpty())
        return;
    bool changed = false;
    for (auto it = old.constBegin(); it != old.constEnd(); ++it) {
        if (!shipped.contains(it.key()) && it.value().isObject()) {
            shipped.insert(it.key(), it.value());
            changed = true;
        }
    }
    if (!changed)
        return;
    QFile file(newSet + relative);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text) ||
        file.write(LanguageWorker::localJsText(shipped)) < 0)
        QLOG_WARN() << "shared pages: the merged page languages could not be kept";
}

// Only a real folder is a set of ours to delete: through a link, QDir::removeRecursively would
// empty whatever the link leads to. A link itself is removed, never followed.
bool removeSet(const QString& path) {
    // The link test comes first because a dangling link reports that it does not exist.
    const QFileInfo info(path);
    if (info.isSymLink())
        return QFile::remove(path);
    if (!info.exists())
        return true;
    if (!info.isDir()) {
        QLOG_WARN() << "shared pages: not a folder, left as it is:" << path;
        return false;
    }
    return QDir(path).removeRecursively();
}

const QRegularExpression& placementLeftover() {
    // Group 1 tells a new copy from a retired set, and group 2 is the millisecond stamp both names
    // share, as in ".common-old-12345".
    static const QRegularExpression pattern(QStringLiteral("^\\.common-(new|old)-(\\d+)$"));
    return pattern;
}

// What a placement killed midway left beside the set: an unfinished or unused copy, or the
// old set. A kill between the two renames leaves no set at all but the old one aside: it is
// put back, so the placement below treats it as the set there (its merged languages go into
// the new copy) and nothing is lost when no new set can be placed.
void recoverKilledPlacement(const QString& target) {
    const QFileInfo there(target);
    const QDir parent = there.dir();
    if (!parent.exists())
        return;
    // Of several retired sets, the one with the highest stamp is restored.
    qint64 newestOld = -1;
    QString restore;
    QStringList leftovers;
    for (const QString& name :
         parent.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const QRegularExpressionMatch match = placementLeftover().match(name);
        if (!match.hasMatch())
            continue;
        leftovers << name;
        const qint64 stamp = match.captured(2).toLongLong();
        if (match.captured(1) == QLatin1String("old") && stamp > newestOld) {
            newestOld = stamp;
            restore = name;
        }
    }
    // A retired set is put back only when nothing is at the target, not even a dangling link.
    // Otherwise it stays a leftover and is removed below.
    if (!restore.isEmpty() && !there.exists() && !there.isSymLink()) {
        if (QDir().rename(parent.filePath(restore), target)) {
            QLOG_WARN() << "shared pages: put back the set an interrupted placement left aside";
            leftovers.removeOne(restore);
        }
    }
    for (const QString& name : leftovers) {
        if (removeSet(parent.filePath(name)))
            QLOG_INFO() << "shared pages: removed the leftover of an interrupted placement" << name;
        else
            QLOG_WARN() << "shared pages: cannot remove the leftover" << parent.filePath(name);
    }
}

SharedPages::Outcome placeSet(const QString& shipped, const QString& target) {
    recoverKilledPlacement(target);
    // Recovery runs first, so a set put back is the one compared and merged from.
    const SetVersion offered = readVersion(shipped);
    if (!offered.valid || !QFileInfo::exists(shipped + QStringLiteral("/index.html"))) {
        QLOG_WARN() << "shared pages: no usable page set in" << shipped;
        return SharedPages::Outcome::NotShipped;
    }
    const SetVersion there = readVersion(target);
    // A set is never downgraded. There 2.1 over offered 2.0 gives NewerThere. Equal versions with
    // equal digests give Current, and equal versions with different digests are replaced.
    if (there.valid && there.version > offered.version) {
        QLOG_INFO() << "shared pages: keeping the newer set" << there.version.toString() << "over"
                    << offered.version.toString();
        return SharedPages::Outcome::NewerThere;
    }
    if (there.valid && there.version == offered.version && there.digest == offered.digest)
        return SharedPages::Outcome::Current;

    // Copied beside the old set and swapped in whole: a failed copy leaves the old one.
    const QString parent = QFileInfo(target).absolutePath();
    // One stamp names both siblings, so recovery can pair them. Milliseconds keep the names of
    // different runs apart.
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString fresh = parent + QStringLiteral("/.common-new-") + stamp;
    const QString retired = parent + QStringLiteral("/.common-old-") + stamp;
    // The partial copy is removed on either failure; removing a folder that was never made is
    // harmless.
    if (!makeFolder(parent) || !copyTree(shipped, fresh)) {
        QDir(fresh).removeRecursively();
        return SharedPages::Outcome::Failed;
    }
    const QFileInfo old(target);
    // The languages are read through the link before it is removed.
    if (old.isSymLink()) {
        // Not a set we placed: the link goes, what it leads to stays untouched.
        keepMergedLanguages(target, fresh);
        if (!QFile::remove(target)) {
            QLOG_ERROR() << "shared pages: cannot remove the link" << target;
            QDir(fresh).removeRecursively();
            return SharedPages::Outcome::Failed;
        }
        QLOG_WARN() << "shared pages: removed the link" << target << "to" << old.symLinkTarget()
                    << "to place the program's own set";
    } else if (old.exists() && !old.isDir()) {
        QLOG_WARN() << "shared pages: not a folder, left as it is:" << target;
        QDir(fresh).removeRecursively();
        return SharedPages::Outcome::Failed;
    }
    const bool hadSet = old.isDir() && !old.isSymLink();
    if (hadSet) {
        keepMergedLanguages(target, fresh);
        // If the process is killed between this rename and the next, only the retired set remains,
        // and the next start's recovery puts it back.
        if (!QDir().rename(target, retired)) {
            QLOG_ERROR() << "shared pages: cannot move the old set" << target;
            QDir(fresh).removeRecursively();
            return SharedPages::Outcome::Failed;
        }
    }
    if (!QDir().rename(fresh, target)) {
        QLOG_ERROR() << "shared pages: cannot put the new set in place" << target;
        // The rollback restores the target as it was: the retired set moves back, or a removed
        // link is made again to its earlier destination.
        if (hadSet)
            QDir().rename(retired, target);
        else if (old.isSymLink())
            QFile::link(old.symLinkTarget(), target);
        QDir(fresh).removeRecursively();
        return SharedPages::Outcome::Failed;
    }
    // The retired set goes only after the new one is in place. If its removal fails, it is left
    // for the next start's recovery.
    if (hadSet)
        removeSet(retired);
    QLOG_INFO() << "shared pages: placed version" << offered.version.toString() << "in" << target
                << (there.valid ? QStringLiteral("over ") + there.version.toString()
                                : QStringLiteral("(none there)"));
    return SharedPages::Outcome::Placed;
}

// Returns true only when the link leads to the page folder, compared by canonical path. A real
// folder, or a link leading elsewhere, is left alone and gives false.
bool linkWebServerFolder(const QString& pages, const QString& link) {
    const QFileInfo info(link);
    if (info.isSymLink()) {
        if (info.exists())
            return QFileInfo(info.symLinkTarget()).canonicalFilePath() ==
                   QFileInfo(pages).canonicalFilePath();
        QFile::remove(link); // a link that leads nowhere is made anew
    } else if (info.exists()) {
        QLOG_INFO() << "shared pages: the web server keeps its own folder" << link;
        return false;
    }
    if (!makeFolder(info.absolutePath()) || !QFile::link(pages, link)) {
        QLOG_ERROR() << "shared pages: cannot link" << link << "to" << pages;
        return false;
    }
    return true;
}

// Only top-level *.json files are taken, in name order, and existing files are never overwritten.
// A file that fails is logged and skipped while the rest go on. The names placed are returned.
QStringList placeLanguageFiles(const QString& shipped, const QString& dataRoot) {
    QStringList placed;
    const QString target = dataRoot + QStringLiteral("/config/language");
    const QFileInfoList files =
        QDir(shipped).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        const QString path = target + QLatin1Char('/') + file.fileName();
        if (QFileInfo::exists(path))
            continue; // the backend's packs, or an earlier start's, stay
        if (!makeFolder(target) || !QFile::copy(file.absoluteFilePath(), path)) {
            QLOG_ERROR() << "shared pages: cannot place the language file" << path;
            continue;
        }
        QFile::setPermissions(path, PrivateFile);
        placed << file.fileName();
    }
    if (!placed.isEmpty())
        QLOG_INFO() << "shared pages: placed the language files" << placed;
    return placed;
}

} // namespace

QString SharedPages::shippedFolder() {
    return AppHelper::applicationDirPath() + QStringLiteral("/pages");
}

QString SharedPages::pageFolder(const QString& dataRoot) {
    return dataRoot + QStringLiteral("/assets/html/common");
}

QString SharedPages::webServerFolder(const QString& dataRoot) {
    return dataRoot + QStringLiteral("/InnerWebServer/html/common");
}

// The link depends on index.html being present, not on the outcome, so a set kept after a failed
// placement is still linked. Language files are placed whatever the page outcome.
SharedPages::Result SharedPages::place(const QString& shipped, const QString& dataRoot) {
    Result result;
    const QString pages = pageFolder(dataRoot);
    result.pages = placeSet(shipped + QStringLiteral("/common"), pages);
    if (QFileInfo::exists(pages + QStringLiteral("/index.html")))
        result.webServerLinked = linkWebServerFolder(pages, webServerFolder(dataRoot));
    result.languageFiles = placeLanguageFiles(shipped + QStringLiteral("/language"), dataRoot);
    return result;
}

SharedPages::Result SharedPages::apply() {
    return place(shippedFolder(), AppHelper::instance()->GetAppDataPath());
}
