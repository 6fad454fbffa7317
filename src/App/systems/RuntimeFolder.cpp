#include "systems/RuntimeFolder.h"

#include "QsLog.h"
#include "systems/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Another user can take a fixed name first; a few fixed spares keep later starts finding the
// same folder, and only past them does a random name (which they cannot find) follow.
constexpr int kNamedTries = 8;

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Ours when we make it now, or when it already is this user's alone; never re-moded.
bool claim(const QString& folder) {
    if (PrivateFiles::claimFolder(folder))
        return true;
    if (QFileInfo::exists(folder) || QFileInfo(folder).isSymLink())
        QLOG_WARN() << "Refused the runtime folder" << folder
                    << ": it is not a folder of this user's alone (mode 0700)";
    return false;
}

struct Decided {
    QMutex lock;
    QString runtimeDir;
    QString tempDir;
    QString folder;
};

Decided& decided() {
    static Decided shared;
    return shared;
}

} // namespace

QString RuntimeFolder::path() {
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString tempDir = QDir::tempPath();
    Decided& d = decided();
    QMutexLocker lock(&d.lock);
    // Callers ask on every reconnect; the refusals are logged once, not once a second.
    if (d.folder.isEmpty() || d.runtimeDir != runtimeDir || d.tempDir != tempDir ||
        !isPrivate(d.folder)) {
        d.runtimeDir = runtimeDir;
        d.tempDir = tempDir;
        d.folder = resolve(runtimeDir, tempDir);
    }
    return d.folder;
}

QString RuntimeFolder::resolve(const QString& runtimeDir, const QString& tempDir) {
    if (!runtimeDir.isEmpty()) {
        if (isPrivate(runtimeDir))
            return QDir::cleanPath(runtimeDir);
        QLOG_WARN() << "XDG_RUNTIME_DIR" << runtimeDir
                    << "is not a private folder of this user; using one of our own";
    }
    const QString base = QDir::cleanPath(tempDir.isEmpty() ? QStringLiteral("/tmp") : tempDir);
    const QString stem =
        base + QStringLiteral("/pelorin-runtime-") + QString::number(qulonglong(::geteuid()));
    for (int i = 0; i < kNamedTries; ++i) {
        const QString candidate = i == 0 ? stem : stem + QLatin1Char('-') + QString::number(i);
        if (claim(candidate))
            return candidate;
    }
    QByteArray pattern = native(stem + QStringLiteral("-XXXXXX"));
    if (const char* made = ::mkdtemp(pattern.data())) {
        const QString folder = QFile::decodeName(made);
        QLOG_WARN() << "Using the new private runtime folder" << folder;
        return folder;
    }
    QLOG_ERROR() << "No private runtime folder under" << base << "-" << std::strerror(errno);
    return QString();
}

bool RuntimeFolder::isPrivate(const QString& folder) {
    return PrivateFiles::isPrivateFolder(folder);
}
