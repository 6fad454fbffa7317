/*
 * Keeps the program's own files and folders at 0600 or 0700 and gives what belongs to the user the
 * user's usual umask. restrictUmask stores the umask the process started with in a shared atomic
 * the first time it runs, and userUmask returns that stored value or, before then, reads the live
 * one. narrow only removes permission bits from a regular file or folder this user owns, and
 * makeFolder, makeFile and narrowTree build on it. claimFolder and isPrivateFolder accept an
 * existing folder only as it already is. giveUserMode widens a fresh download outside the data
 * root, opening it through openNoFollow so a link put in its place is not followed.
 */
#include "systems/PrivateFiles.h"

#include "QsLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Converts the path to the file system's local encoding, since the POSIX calls below take bytes,
// not a QString.
QByteArray privateNative(const QString& path) {
    return QFile::encodeName(path);
}

// -1 until restrictUmask() first ran.
std::atomic<int> startedUmask{-1};

// Read without setting it: another thread may be creating a file at this moment.
mode_t currentUmask() {
    // On Linux the kernel reports the umask in octal on an "Umask:" line here, so it can be read
    // without changing it.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("Umask:"))
                continue;
            bool ok = false;
            // The six characters of "Umask:" are skipped and the rest is read as octal: for
            // example, "Umask:\t0022" gives 022.
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok)
                return mode_t(mask & 0777);
        }
    }
    // This is the fallback when the status file is missing or has no usable line. umask() can only
    // be read by setting it, so 0077 is set for a moment and the old value is put back at once.
    const mode_t mask = ::umask(0077);
    ::umask(mask);
    return mask;
}

// Compares canonical paths, with links resolved, of the folder and of the file's parent folder, so
// the file itself need not exist. An empty or unresolvable path is never inside. The '/' suffix
// keeps /data2 from counting as inside /data.
bool insideFolder(const QString& path, const QString& folder) {
    if (folder.isEmpty())
        return false;
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString at = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    if (root.isEmpty() || at.isEmpty())
        return false;
    return at == root || at.startsWith(root + QLatin1Char('/'));
}

} // namespace

void PrivateFiles::restrictUmask() {
    // umask() returns the mask it replaces. compare_exchange stores it only while the value is
    // still -1, so a later call, which replaces 0077, never overwrites the user's mask.
    const mode_t previous = ::umask(0077);
    int unset = -1;
    startedUmask.compare_exchange_strong(unset, int(previous));
}

mode_t PrivateFiles::userUmask() {
    const int started = startedUmask.load();
    return started >= 0 ? mode_t(started) : currentUmask();
}

bool PrivateFiles::giveUserMode(int descriptor, const QString& path, const QString& dataRoot) {
    if (descriptor < 0)
        return false;
    // Files under the data root keep the private mode the restricted umask gave them.
    if (insideFolder(path, dataRoot))
        return true;
    // With a user umask of 022 this gives 0666 & ~022 = 0644; execute bits are never granted.
    if (::fchmod(descriptor, 0666 & ~userUmask()) != 0) {
        QLOG_WARN() << "Cannot give" << path << "the user's mode:" << std::strerror(errno);
        return false;
    }
    return true;
}

bool PrivateFiles::giveUserMode(const QString& path, const QString& dataRoot) {
    if (path.isEmpty())
        return false;
    QFile file;
    struct stat info {};
    if (!openNoFollow(path, file, info)) {
        QLOG_WARN() << "Cannot give" << path << "the user's mode:" << std::strerror(errno);
        return false;
    }
    // Only a regular file this user owns is changed; a folder, device, pipe or another user's file
    // is refused.
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        QLOG_WARN() << "Not giving" << path << "the user's mode: not a file of this user's";
        return false;
    }
    // The mode is set through the descriptor checked above, so a path swapped in the meantime does
    // not change what is modified.
    return giveUserMode(file.handle(), path, dataRoot);
}

bool PrivateFiles::openNoFollow(const QString& path, QFile& file, struct stat& info) {
    // O_NOFOLLOW makes the open fail on a link at the last name, and O_NONBLOCK keeps a FIFO from
    // blocking it.
    const int descriptor =
        ::open(privateNative(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    if (::fstat(descriptor, &info) != 0) {
        // errno is saved because close may change it, and callers report it.
        const int error = errno;
        ::close(descriptor);
        errno = error;
        return false;
    }
    // Once QFile holds the descriptor with AutoCloseHandle it closes it; until then this function
    // must.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        errno = EBADF;
        return false;
    }
    return true;
}

bool PrivateFiles::narrow(const QString& path) {
    const QByteArray name = privateNative(path);
    struct stat info {};
    // lstat inspects a link itself rather than its target. A missing path counts as private.
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT;
    mode_t wanted = 0;
    if (S_ISREG(info.st_mode))
        wanted = FileMode;
    else if (S_ISDIR(info.st_mode))
        wanted = FolderMode;
    else
        return false;
    // The setuid, setgid and sticky bits are kept in the mode, so they also count as wider than
    // wanted and are dropped.
    const mode_t mode = info.st_mode & 07777;
    // For example, 0644 & ~0600 = 0044 is not zero, so the file becomes 0644 & 0600 = 0600. A file
    // at 0400 is already within 0600 and is left alone.
    if ((mode & ~wanted) == 0)
        return true;
    // A path with another owner is not changed and is reported as not private.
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
    // mkpath also succeeds when the folder already exists. Parents it creates get the process
    // umask; only the last folder is narrowed.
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
    // With lstat, a link, folder or other kind at the path makes this fail instead of narrowing a
    // target.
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
    // The mode must equal 0700 exactly, so even a tighter folder such as 0500 does not count.
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 07777) == FolderMode;
}

bool PrivateFiles::claimFolder(const QString& path) {
    const QByteArray name = privateNative(path);
    // mkdir applies the umask to 0700, which can only take bits away, so the chmod below can only
    // restore them.
    if (::mkdir(name.constData(), FolderMode) == 0) {
        // Just made by us: only the umask can have taken bits away.
        ::chmod(name.constData(), FolderMode);
        return isPrivateFolder(path);
    }
    if (errno != EEXIST) {
        QLOG_WARN() << "Cannot make the folder" << path << "-" << std::strerror(errno);
        return false;
    }
    // An existing entry is accepted only as it is; its mode is not touched here.
    return isPrivateFolder(path);
}

void PrivateFiles::narrowTree(const QString& root, const QStringList& knownFiles) {
    if (root.isEmpty() || !QFileInfo::exists(root))
        return;
    narrow(root);
    const QDir folder(root);
    // Only direct subfolders are visited, hidden ones included. Top-level files are narrowed only
    // when listed in knownFiles. Return values are ignored, so one failing path does not stop the
    // rest.
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        narrow(folder.filePath(name));
    for (const QString& file : knownFiles)
        narrow(folder.filePath(file));
}
