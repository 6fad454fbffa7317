/*
 * Keeps a child program running by restarting it after crashes, with a growing wait between quick
 * failures. A failed start, or a crash exit after a short run, goes through `scheduleRetry`, whose
 * single-shot timer calls `startNow`. A crash after at least 10 s of running restarts at once and
 * resets the wait to 1 s. `runClock` is restarted on each start and read on each crash exit. A
 * normal exit is not restarted.
 */
#include "Tool/ProcessGuard.h"

#include "ChildProcess.h"
#include "QsLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QtDebug>

#include <algorithm>

namespace {

constexpr int FirstDelayMs = 1000;
constexpr int LongestDelayMs = 60000;
// A run at least this long counts as healthy: its crash restarts at once and resets the wait.
constexpr qint64 HealthyRunMs = 10000;
constexpr int ShutdownWaitMs = 30000;

} // namespace

ProcessGuard::ProcessGuard(QObject* parent)
    : QObject(parent), process(new ChildProcess(this)), delayMs(FirstDelayMs) {
    connect(process, &QProcess::started, this, &ProcessGuard::onProcessStarted);
    connect(process, &QProcess::errorOccurred, this, &ProcessGuard::onProcessError);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &ProcessGuard::onProcessFinished);
    retryTimer.setSingleShot(true);
    connect(&retryTimer, &QTimer::timeout, this, &ProcessGuard::startNow);
}

ProcessGuard::~ProcessGuard() {
    retryTimer.stop();
    // The kill below must not read as a crash to restart from.
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        // Blocks the calling thread for up to 30 s while the killed child ends.
        process->waitForFinished(ShutdownWaitMs);
    }
}

void ProcessGuard::startProcess(const QString& newProgram, const QStringList& newArguments) {
    if (!QFileInfo::exists(newProgram)) {
        QLOG_FATAL() << "Executable file does not exist:" << newProgram;
        // This only asks the running event loop to end; the `return` keeps the missing program
        // from being stored or started.
        QCoreApplication::exit(1);
        return;
    }
    program = newProgram;
    arguments = newArguments;
    startNow();
}

int ProcessGuard::retryDelayMs() const {
    return delayMs;
}

void ProcessGuard::startNow() {
    // A timer tick that lands while the child is still starting or running starts nothing.
    if (process->state() != QProcess::NotRunning)
        return;
    process->start(program, arguments, QIODevice::ReadWrite);
}

void ProcessGuard::scheduleRetry() {
    retryTimer.start(delayMs);
    // The timer starts with the current wait, which is then doubled for next time: 1000, 2000,
    // 4000 and so on to 32000, then 60000 from there on, since 64000 is capped.
    delayMs = std::min(delayMs * 2, LongestDelayMs);
}

void ProcessGuard::onProcessError(QProcess::ProcessError error) {
    const QString text = process->errorString();
    switch (error) {
    case QProcess::FailedToStart:
        QLOG_FATAL() << "Failed to start" << program << ":" << text;
        // Retried later from the timer: the process is still winding down here.
        scheduleRetry();
        break;
    case QProcess::Crashed:
        // The restart follows from `finished`, once the process is really gone.
        QLOG_FATAL() << program << "crashed. Restarting...";
        break;
    case QProcess::Timedout:
        QLOG_FATAL() << program << "timed out:" << text;
        break;
    case QProcess::WriteError:
        QLOG_WARN() << "Write error for" << program << ":" << text;
        break;
    case QProcess::ReadError:
        QLOG_WARN() << "Read error for" << program << ":" << text;
        break;
    case QProcess::UnknownError:
        QLOG_WARN() << "Unknown error for" << program << ":" << text;
        break;
    }
}

void ProcessGuard::onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    Q_UNUSED(exitCode)
    if (exitStatus != QProcess::CrashExit)
        return;
    qWarning() << program << "crashed. Restarting...";
    // An invalid clock means the child never started, and that counts as a short run.
    if (runClock.isValid() && runClock.elapsed() >= HealthyRunMs) {
        delayMs = FirstDelayMs;
        startNow();
    } else {
        scheduleRetry();
    }
}

void ProcessGuard::onProcessStarted() {
    runClock.start();
    QLOG_TRACE() << program << " started!";
}
