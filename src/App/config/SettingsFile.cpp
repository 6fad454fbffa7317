#include "config/SettingsFile.h"

#include "QsLog.h"
#include "systems/PrivateFiles.h"
#include "util/OwnFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

namespace {

QMutex& reportedLock() {
    static QMutex lock;
    return lock;
}

// Qt reads a value with an unbalanced quote on across the following lines and sections and
// reports no error; a file Qt wrote never has one (it escapes quotes inside values).
int strayQuoteLine(const QByteArray& text) {
    int lineNumber = 0;
    for (const QByteArray& line : text.split('\n')) {
        ++lineNumber;
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#') ||
            trimmed.startsWith('['))
            continue;
        const int equals = trimmed.indexOf('=');
        if (equals < 0)
            continue;
        bool open = false;
        for (int i = equals + 1; i < trimmed.size(); ++i) {
            if (trimmed.at(i) == '\\')
                ++i;
            else if (trimmed.at(i) == '"')
                open = !open;
        }
        if (open)
            return lineNumber;
    }
    return 0;
}

} // namespace

namespace {
// Qt parses a file once and serves later readers of the unchanged file from memory without its
// status, so a fault found once is remembered for as long as the file stays as it was.
struct KnownFault {
    qint64 size = -1;
    QDateTime modified;
    QString problem;
};

QHash<QString, KnownFault>& knownFaults() {
    static QHash<QString, KnownFault> faults;
    return faults;
}

QString findProblem(const QString& path, const QFileInfo& info) {
    if (info.isDir())
        return QStringLiteral("a folder stands in its place");
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.allKeys();
        if (settings.status() == QSettings::FormatError)
            return QStringLiteral("format error");
        if (settings.status() == QSettings::AccessError)
            return QStringLiteral("it cannot be read");
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("it cannot be read");
    const QByteArray text = file.readAll();
    if (text.contains('\0'))
        return QStringLiteral("NUL bytes");
    if (const int line = strayQuoteLine(text))
        return QStringLiteral("a stray quote on line %1").arg(line);
    return QString();
}
} // namespace

QString SettingsFile::problem(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return QString();
    QMutexLocker lock(&reportedLock());
    const auto known = knownFaults().constFind(path);
    if (known != knownFaults().constEnd() && known->size == info.size() &&
        known->modified == info.lastModified())
        return known->problem;
    const QString found = findProblem(path, info);
    if (found.isEmpty())
        knownFaults().remove(path);
    else
        knownFaults().insert(path, KnownFault{info.size(), info.lastModified(), found});
    return found;
}

bool SettingsFile::makePrivate(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink())
        return false;
    if (!PrivateFiles::narrow(path)) {
        QLOG_ERROR() << "Cannot make the settings file" << path << "private";
        return false;
    }
    return true;
}

bool SettingsFile::trusted(const QString& path) {
    return problem(path).isEmpty();
}

void SettingsFile::reportOnce(const QString& path, const QString& problem) {
    OwnFiles::reportBroken(path, problem);
}

bool SettingsFile::prepareWrite(const QString& path) {
    const QString fault = problem(path);
    if (!fault.isEmpty()) {
        reportOnce(path, fault);
        // Nothing of it is carried over: a parser that failed may have read a later section
        // into a value, and those values would be written back as if they were sound.
        if (OwnFiles::keepAside(path).isEmpty())
            return false;
        {
            QMutexLocker lock(&reportedLock());
            knownFaults().remove(path);
        }
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Created private, so the writer, which keeps an existing file's mode, keeps this one.
    return PrivateFiles::makeFile(path) && makePrivate(path);
}

void SettingsFile::afterWrite(const QString& path) {
    makePrivate(path);
}
