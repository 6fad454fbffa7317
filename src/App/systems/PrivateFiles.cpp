#include "systems/PrivateFiles.h"

#include "QsLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray privateNative(const QString& path) {
    return QFile::encodeName(path);
}

} // namespace

void PrivateFiles::restrictUmask() {
    ::umask(0077);
}

bool PrivateFiles::narrow(const QString& path) {
    const QByteArray name = privateNative(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT;
    mode_t wanted = 0;
    if (S_ISREG(info.st_mode))
        wanted = FileMode;
    else if (S_ISDIR(info.st_mode))
        wanted = FolderMode;
    else
        return false;
    const mode_t mode = info.st_mode & 07777;
    if ((mode & ~wanted) == 0)
        return true;
    if (info.st_uid != ::geteuid())
        return false;
    // Only bits are taken away: a file the user made read-only stays read-only.
    if (::chmod(name.constData(), mode & wanted) != 0) {
        QLOG_WARN() << "Cannot make" << path << "private:" << std::strerror(errno);
        return false;
    }
    return true;
}

bool PrivateFiles::makeFolder(const QString& path) {
    if (!QDir().mkpath(path))
        return false;
    return narrow(path);
}

bool PrivateFiles::makeFile(const QString& path) {
    const int descriptor =
        ::open(privateNative(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, FileMode);
    if (descriptor >= 0)
        ::close(descriptor);
    else if (errno != EEXIST)
        return false;
    struct stat info {};
    if (::lstat(privateNative(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return narrow(path);
}

bool PrivateFiles::isPrivateFolder(const QString& path) {
    if (path.isEmpty())
        return false;
    struct stat info {};
    if (::lstat(privateNative(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 07777) == FolderMode;
}

bool PrivateFiles::claimFolder(const QString& path) {
    const QByteArray name = privateNative(path);
    if (::mkdir(name.constData(), FolderMode) == 0) {
        // Just made by us: only the umask can have taken bits away.
        ::chmod(name.constData(), FolderMode);
        return isPrivateFolder(path);
    }
    if (errno != EEXIST) {
        QLOG_WARN() << "Cannot make the folder" << path << "-" << std::strerror(errno);
        return false;
    }
    return isPrivateFolder(path);
}

void PrivateFiles::narrowTree(const QString& root, const QStringList& knownFiles) {
    if (root.isEmpty() || !QFileInfo::exists(root))
        return;
    narrow(root);
    const QDir folder(root);
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        narrow(folder.filePath(name));
    for (const QString& file : knownFiles)
        narrow(folder.filePath(file));
}
