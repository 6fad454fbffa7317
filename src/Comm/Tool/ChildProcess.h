#pragma once

#include "KestleGlobal.h"

#include <QProcess>

/// A QProcess whose program inherits none of our open files: between its fork and its exec
/// every descriptor above the standard three is marked close-on-exec. Descriptors that Qt, the
/// browser engine or a library open without that flag (sockets, pipes, mapped files) would
/// otherwise live on in every child, and in a child that outlives us keep our ports and files.
/// Use it in place of QProcess for every program the process starts.
class KESTLE_EXPORT ChildProcess : public QProcess {
public:
    using QProcess::QProcess;

    /// Marks every descriptor from 3 up close-on-exec, so an exec that follows hands over only
    /// standard input, output and error. They are marked, not closed: a failed exec is still
    /// reported through the starter's own close-on-exec pipe. Async-signal-safe, for the
    /// child between fork and exec.
    static void markInheritedCloseOnExec() noexcept;

protected:
    /// In the child, before exec. A subclass that overrides it calls it too.
    void setupChildProcess() override;
};
