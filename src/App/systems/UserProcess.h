#pragma once

#include "ChildProcess.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

/// A program started for the user: a browser, an office program, a file manager, the updater,
/// the program itself after a restart. It runs with the umask the user started us with, not
/// the private one the program keeps for its own files, so what the user makes there gets the
/// user's usual modes. No shell is involved: the program and its arguments go to exec as they
/// are, and it inherits none of our open files but standard input, output and error
/// (ChildProcess).
///
/// Use it in place of QProcess for such a child; the static startDetached() in place of
/// QProcess::startDetached(), which offers no hook into the child.
class UserProcess : public ChildProcess {
public:
    using ChildProcess::ChildProcess;

    /// Starts the program detached (its own session, not our child) with the arguments as they
    /// are; a name without "/" is looked up on PATH. False when it could not be started (not
    /// found, not executable, the working folder missing); the reason is logged.
    static bool startDetached(const QString& program, const QStringList& arguments,
                              const QString& workingDirectory = QString(), qint64* pid = nullptr);

protected:
    void setupChildProcess() override;

private:
    mode_t m_userUmask = userUmask();
    static mode_t userUmask();
};
