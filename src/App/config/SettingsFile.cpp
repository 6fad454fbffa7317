#include "config/SettingsFile.h"

#include "QsLog.h"
#include "util/LogStat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSettings>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QMutex& reportedLock() {
    static QMutex lock;
    return lock;
}

QSet<QString>& reported() {
    static QSet<QString> paths;
    return paths;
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
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if ((info.st_mode & 07777) == 0600)
        return true;
    if (::chmod(name.constData(), 0600) != 0) {
        QLOG_ERROR() << "Cannot make the settings file" << path
                     << "private:" << std::strerror(errno);
        return false;
    }
    return true;
}

void SettingsFile::reportOnce(const QString& path, const QString& problem) {
    {
        QMutexLocker lock(&reportedLock());
        if (reported().contains(path))
            return;
        reported().insert(path);
    }
    QLOG_ERROR_STAT("Settings file" << path << "cannot be parsed (" << problem << "); it is kept as"
                                    << badName(path, QDateTime()) << "before the next write");
}

QString SettingsFile::badName(const QString& path, const QDateTime& when) {
    return path + QStringLiteral(".bad-") +
           (when.isValid() ? when.toString(QStringLiteral("yyyyMMdd-HHmmss"))
                           : QStringLiteral("<time>"));
}

bool SettingsFile::prepareWrite(const QString& path) {
    const QString fault = problem(path);
    if (!fault.isEmpty()) {
        reportOnce(path, fault);
        QVariantMap readable;
        if (!QFileInfo(path).isDir()) {
            QSettings settings(path, QSettings::IniFormat);
            for (const QString& key : settings.allKeys())
                readable.insert(key, settings.value(key));
        }
        QString aside = badName(path, QDateTime::currentDateTime());
        for (int n = 1; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
            aside =
                badName(path, QDateTime::currentDateTime()) + QLatin1Char('-') + QString::number(n);
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) !=
            0) {
            QLOG_ERROR() << "Cannot set the broken settings file aside:" << path
                         << std::strerror(errno);
            return false;
        }
        QLOG_WARN() << "Broken settings file kept as" << aside;
        {
            QMutexLocker lock(&reportedLock());
            reported().remove(path);
            knownFaults().remove(path);
        }
        if (!prepareWrite(path))
            return false;
        QSettings fresh(path, QSettings::IniFormat);
        for (auto it = readable.cbegin(); it != readable.cend(); ++it)
            fresh.setValue(it.key(), it.value());
        fresh.sync();
        afterWrite(path);
        return true;
    }
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Created private, so the writer, which keeps an existing file's mode, keeps this one.
        const int descriptor = ::open(QFile::encodeName(path).constData(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor >= 0)
            ::close(descriptor);
        else if (errno != EEXIST)
            return false;
    }
    return makePrivate(path);
}

void SettingsFile::afterWrite(const QString& path) {
    makePrivate(path);
}
