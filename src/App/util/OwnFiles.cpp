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

struct BrokenMarks {
    QMutex lock;
    QSet<QString> reported;
    QSet<QString> broken;
};

BrokenMarks& brokenMarks() {
    static BrokenMarks shared;
    return shared;
}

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

QString OwnFiles::badName(const QString& path, const QDateTime& when) {
    return path + QStringLiteral(".bad-") +
           (when.isValid() ? when.toString(QStringLiteral("yyyyMMdd-HHmmss"))
                           : QStringLiteral("<time>"));
}

void OwnFiles::reportBroken(const QString& path, const QString& problem) {
    {
        BrokenMarks& m = brokenMarks();
        QMutexLocker lock(&m.lock);
        if (m.reported.contains(path))
            return;
        m.reported.insert(path);
    }
    QLOG_ERROR_STAT("File" << path << "cannot be parsed (" << problem << "); it is kept as"
                           << badName(path, QDateTime()) << "before the next write");
}

QString OwnFiles::keepAside(const QString& path) {
    const QDateTime now = QDateTime::currentDateTime();
    QString aside = badName(path, now);
    for (int n = 1; ownPresent(aside); ++n)
        aside = badName(path, now) + QLatin1Char('-') + QString::number(n);
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) !=
        0) {
        QLOG_ERROR() << "Cannot keep the broken file" << path << "aside:" << std::strerror(errno);
        return QString();
    }
    QLOG_WARN() << "Broken file kept as" << aside;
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
    if (!ownPresent(path)) {
        BrokenMarks& m = brokenMarks();
        QMutexLocker lock(&m.lock);
        m.broken.remove(path);
        m.reported.remove(path);
        return true;
    }
    return !keepAside(path).isEmpty();
}
