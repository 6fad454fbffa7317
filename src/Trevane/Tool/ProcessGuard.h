#pragma once

#include "TrevaneGlobal.h"

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

/// Keeps one child program running: restarts it after a crash and retries a failed start,
/// waiting longer each time a run ends quickly, so a program that dies at once cannot spin.
class TREVANE_EXPORT ProcessGuard : public QObject {
    Q_OBJECT
public:
    explicit ProcessGuard(QObject* parent = nullptr);
    /// Kills the child and waits for it, up to 30 s.
    ~ProcessGuard() override;

    /// A missing file ends the running event loop with exit code 1; nothing is started.
    void startProcess(const QString& program, const QStringList& arguments);

    /// The wait before the next retry, for tests and callers that show it.
    int retryDelayMs() const;

private slots:
    void onProcessError(QProcess::ProcessError error);
    void onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onProcessStarted();

private:
    void startNow();
    void scheduleRetry();

    QProcess* process;
    QString program;
    QStringList arguments;
    QTimer retryTimer;
    QElapsedTimer runClock;
    int delayMs;
};
