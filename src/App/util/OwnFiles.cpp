/*
 * Tracks which of the program's files were found broken and which were already reported, in two
 * path sets behind one mutex, and moves a broken file aside under a free dated name. A loader
 * calls noteBroken, which marks the path and reports it once. A writer calls keepBeforeWrite
 * first, which either renames the marked file away or lets the write proceed when the file is
 * gone. A successful keepAside clears both marks, so a later parse failure is reported again.
 */
#include "util/OwnFiles.h"

#include "QsLog.h"
#include "util/LogStat.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Paths are compared as the strings callers pass. reported limits the error line to one per path,
// and broken asks for a rename before the next write.
struct BrokenMarks {
    QMutex lock;
    QSet<QString> reported;
    QSet<QString> broken;
};

BrokenMarks& brokenMarks() {
    static BrokenMarks shared;
    return shared;
}

// QFileInfo::exists follows a symbolic link, so a link with a missing target reads as absent.
// isSymLink counts that link too, since renaming onto its name would replace it.
bool ownPresent(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QStringList OwnFiles::knownFiles() {
    return {QStringLiteral("config/pelorin.ini"),
            QStringLiteral("config/keywords.json"),
            QStringLiteral("config/autokeywords.json"),
            QStringLiteral("config/hotwords.json"),
            QStringLiteral("config/webServer.conf"),
            QStringLiteral("db/record.db"),
            QStringLiteral("db/record.db-wal"),
            QStringLiteral("db/record.db-shm"),
            QStringLiteral("logs/log.txt"),
            QStringLiteral("logs/debug.txt"),
            QStringLiteral("logs/info.txt"),
            QStringLiteral("logs/error.txt")};
}

// For "db/record.db" and an invalid time, this gives "db/record.db.bad-<time>", the form
// reportBroken logs before the real time is known.
QString OwnFiles::badName(const QString& path, const QDateTime& when) {
    return path + QStringLiteral(".bad-") +
           (when.isValid() ? when.toString(QStringLiteral("yyyyMMdd-HHmmss"))
                           : QStringLiteral("<time>"));
}

void OwnFiles::reportBroken(const QString& path, const QString& problem) {
    {
        BrokenMarks& m = brokenMarks();
        QMutexLocker lock(&m.lock);
        // Only the first report of a path gets past here until keepAside clears it. The log line
        // is written after the lock is released.
        if (m.reported.contains(path))
            return;
        m.reported.insert(path);
    }
    QLOG_ERROR_STAT("File" << path << "cannot be parsed (" << problem << "); it is kept as"
                           << badName(path, QDateTime()) << "before the next write");
}

QString OwnFiles::keepAside(const QString& path, const QStringList& companionSuffixes) {
    const QDateTime now = QDateTime::currentDateTime();
    // A candidate is taken if it is present, or if it is present with any companion suffix, so no
    // moved companion lands on an existing file.
    const auto taken = [&](const QString& name) {
        if (ownPresent(name))
            return true;
        for (const QString& suffix : companionSuffixes) {
            if (ownPresent(name + suffix))
                return true;
        }
        return false;
    };
    QString aside = badName(path, now);
    // Two keeps in the same second collide. With "<name>.bad-<stamp>" taken, the loop tries
    // "<stamp>-1", then "<stamp>-2", all built from the same now.
    for (int n = 1; taken(aside); ++n)
        aside = badName(path, now) + QLatin1Char('-') + QString::number(n);
    const auto move = [](const QString& from, const QString& to) {
        return std::rename(QFile::encodeName(from).constData(),
                           QFile::encodeName(to).constData()) == 0;
    };
    if (!move(path, aside)) {
        QLOG_ERROR() << "Cannot keep the broken file" << path << "aside:" << std::strerror(errno);
        return QString();
    }
    QStringList moved;
    for (const QString& suffix : companionSuffixes) {
        if (!ownPresent(path + suffix))
            continue;
        if (move(path + suffix, aside + suffix)) {
            moved << suffix;
            continue;
        }
        // Left behind, a companion would be taken for one of the file made in its place.
        QLOG_ERROR() << "Cannot keep" << path + suffix << "aside with" << path << ":"
                     << std::strerror(errno) << "; both stay where they were";
        // Moved companions go back first, then the main file, so the original names pair up again.
        for (const QString& back : moved)
            move(aside + back, path + back);
        move(aside, path);
        return QString();
    }
    QLOG_WARN() << "Broken file kept as" << aside;
    for (const QString& suffix : moved)
        QLOG_WARN() << "Broken file kept as" << aside + suffix;
    // The marks are dropped only after every move succeeded, so the next parse failure is noted
    // and reported afresh.
    BrokenMarks& m = brokenMarks();
    QMutexLocker lock(&m.lock);
    m.reported.remove(path);
    m.broken.remove(path);
    return aside;
}

void OwnFiles::noteBroken(const QString& path, const QString& problem) {
    {
        BrokenMarks& m = brokenMarks();
        QMutexLocker lock(&m.lock);
        m.broken.insert(path);
    }
    reportBroken(path, problem);
}

bool OwnFiles::isNotedBroken(const QString& path) {
    BrokenMarks& m = brokenMarks();
    QMutexLocker lock(&m.lock);
    return m.broken.contains(path);
}

bool OwnFiles::keepBeforeWrite(const QString& path) {
    if (!isNotedBroken(path))
        return true;
    // The file is marked broken but gone, so there is nothing to keep aside. The marks are cleared
    // and the write may create the file.
    if (!ownPresent(path)) {
        BrokenMarks& m = brokenMarks();
        QMutexLocker lock(&m.lock);
        m.broken.remove(path);
        m.reported.remove(path);
        return true;
    }
    // No companion suffixes are passed here, so only the file itself is moved.
    return !keepAside(path).isEmpty();
}
