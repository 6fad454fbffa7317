#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

#include <sys/stat.h>

namespace testsupport {

/// The suite's wait for something that must happen: it leaves room for a loaded machine, and a
/// condition that holds ends the wait at once, so only a failing wait pays for it.
constexpr int kDefaultWaitMs = 30000;

/// Runs the event loop until the condition holds or the time is up; returns the condition.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = kDefaultWaitMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

/// Polls the condition every 10 ms without running the event loop (for a wait whose thread must
/// not run its queued work) until it holds or the time is up; returns the condition.
inline bool pollUntil(const std::function<bool()>& condition, int timeoutMs = kDefaultWaitMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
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

/// The report a stand-in program wrote to the file, line by line, without the end of the last
/// line; the file is removed, for the next start's report. "<no report>" when none came in time.
inline QStringList takeChildReport(const QString& file) {
    if (!waitUntil([&] { return QFile::exists(file); }, 20000))
        return {QStringLiteral("<no report>")};
    QFile report(file);
    report.open(QIODevice::ReadOnly);
    const QStringList lines = QString::fromLocal8Bit(report.readAll()).split('\n');
    report.close();
    QFile::remove(file);
    return lines.mid(0, lines.size() - 1);
}

} // namespace testsupport
