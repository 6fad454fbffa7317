/*
 * Starts programs for the user with the user's own umask instead of the private one this process
 * keeps. startDetached resolves the program and prepares every argument buffer before forking
 * twice. The middle child starts a new session, forks the real program and exits at once, so the
 * program is reparented and is never left for us to reap. Two close-on-exec pipes bring back the
 * grandchild's id and, only on failure, the errno of chdir or exec. For a UserProcess object,
 * setupChildProcess applies the umask read in the parent when the object was made.
 */
#include "systems/UserProcess.h"

#include "QsLog.h"
#include "systems/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <vector>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Between fork and exec only async-signal-safe calls: other threads may hold any lock.
void writeErrno(int fd) {
    // errno is copied first so the value sent is the one from the failed call.
    const int error = errno;
    ssize_t ignored = ::write(fd, &error, sizeof error);
    (void)ignored;
}

// Reads until size bytes arrive, the writer closes its end, or an error other than EINTR occurs.
// It returns the bytes read, or -1 on error; a short count means the writer closed early.
ssize_t readFully(int fd, void* into, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, static_cast<char*>(into) + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? n : ssize_t(got);
        got += size_t(n);
    }
    return ssize_t(got);
}

void closeBoth(int fds[2]) {
    ::close(fds[0]);
    ::close(fds[1]);
}

} // namespace

bool UserProcess::startDetached(const QString& program, const QStringList& arguments,
                                const QString& workingDirectory, qint64* pid) {
    // A name containing "/" is used as a path as it is; any other name is searched on PATH, which
    // gives empty when nothing is found.
    const QString path =
        program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty() || !QFileInfo(path).isExecutable() || QFileInfo(path).isDir()) {
        QLOG_WARN() << "Cannot start" << program << "- not an installed program";
        return false;
    }
    // Everything the child needs is made here, before the fork.
    std::vector<QByteArray> encoded;
    encoded.reserve(size_t(arguments.size()) + 1);
    // The resolved path is argv[0], and execv also uses it as the file to run.
    encoded.push_back(QFile::encodeName(path));
    for (const QString& argument : arguments)
        encoded.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    argv.reserve(encoded.size() + 1);
    for (QByteArray& item : encoded)
        argv.push_back(item.data());
    argv.push_back(nullptr);
    const QByteArray folder = QFile::encodeName(workingDirectory);
    // Read here because after fork the child may only make calls that are allowed between fork and
    // exec.
    const mode_t mask = PrivateFiles::userUmask();

    // The exec's failure comes back on one pipe (closed by a successful exec), the started
    // program's id on the other.
    int failure[2];
    int started[2];
    // O_CLOEXEC closes the write ends when exec succeeds, which the parent then reads as end of
    // file.
    if (::pipe2(failure, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(started, O_CLOEXEC) != 0) {
        closeBoth(failure);
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(failure[0]);
        ::close(started[0]);
        // A session of its own, and not our child: it outlives us and we never reap it.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::close(started[1]);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            struct sigaction standard {};
            standard.sa_handler = SIG_DFL;
            ::sigaction(SIGPIPE, &standard, nullptr);
            ::umask(mask);
            ChildProcess::markInheritedCloseOnExec();
            // A missing working folder fails the start the same way a failed exec does, carrying
            // chdir's errno.
            if (!folder.isEmpty() && ::chdir(folder.constData()) != 0) {
                writeErrno(failure[1]);
                ::_exit(127);
            }
            ::execv(argv[0], argv.data());
            // Reached only when execv has failed.
            writeErrno(failure[1]);
            ::_exit(127);
        }
        // The middle child reports its own failed fork on the failure pipe; otherwise it sends the
        // program's id on the other pipe and exits.
        if (grandchild < 0) {
            writeErrno(failure[1]);
        } else {
            ssize_t ignored = ::write(started[1], &grandchild, sizeof grandchild);
            (void)ignored;
        }
        ::_exit(0);
    }
    ::close(failure[1]);
    ::close(started[1]);
    if (child < 0) {
        const int error = errno;
        ::close(failure[0]);
        ::close(started[0]);
        QLOG_WARN() << "Cannot start" << program << "-" << std::strerror(error);
        return false;
    }
    // Reaps the middle child, which exits right after its fork, so this wait is short; EINTR is
    // retried.
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_t programId = -1;
    // The started pipe is complete once the middle child has exited. The grandchild still holds
    // the failure pipe until exec succeeds or it exits, so the read below waits for that.
    if (readFully(started[0], &programId, sizeof programId) != ssize_t(sizeof programId))
        programId = -1;
    int error = 0;
    // A full int arriving means chdir or exec failed; end of file with nothing read means exec
    // succeeded.
    const bool failed = readFully(failure[0], &error, sizeof error) == ssize_t(sizeof error);
    ::close(failure[0]);
    ::close(started[0]);
    if (failed || programId <= 0) {
        QLOG_WARN() << "Cannot start" << program << "-"
                    << (failed ? std::strerror(error) : "no process");
        return false;
    }
    if (pid)
        *pid = programId;
    return true;
}

mode_t UserProcess::userUmask() {
    return PrivateFiles::userUmask();
}

// m_userUmask was set in the parent when the object was made, so the child only has to call
// umask().
void UserProcess::setupChildProcess() {
    // In the child, before exec: nothing but the value read in the parent.
    ChildProcess::setupChildProcess();
    ::umask(m_userUmask);
}
