#pragma once

#include <QString>

/// Writes a backtrace file when the process dies of a fatal signal (segmentation fault, bus
/// error, illegal instruction, arithmetic fault, abort), then lets the signal end the process.
class CrashHandler {
public:
    CrashHandler() = delete;

    /// Installs the handlers on an alternate stack; the first thing the program does.
    static void install();
    /// Names the crash file "<name> <version> <time>.dmp" in the folder. Until this is called
    /// a crash writes its backtrace to the standard error only.
    static void prepare(const QString& folder, const QString& name, const QString& version);
    /// The path a crash now would write, without the time and extension; empty until prepared.
    static QString preparedPrefix();
};
