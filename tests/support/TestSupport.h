#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>

#include <functional>

#include <sys/stat.h>

namespace testsupport {

/// Runs the event loop until the condition holds or the time is up; returns the condition.
/// The default deadline leaves room for a loaded machine: a condition that holds ends the
/// wait at once, so only a failing wait pays for it.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 30000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

/// The source tree, for fixtures.
inline QString sourceDir() {
    return qEnvironmentVariable("PELORIN_SOURCE_DIR");
}

/// The permission bits of a file or folder (of a link itself, not what it points to); 0 when
/// it is not there.
inline mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

} // namespace testsupport
