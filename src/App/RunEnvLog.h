#pragma once

#include <QString>

/// The Bluetooth scan log of the developer dump. It is opened and closed on the GUI thread
/// around a dump scan (RunEnv::openBlueToothLog, RunEnv::closeBlueToothLog) and written from the
/// Bluetooth threads; one lock covers all three, so a line never reaches a stream being closed.
namespace RunEnvLog {
/// Writes the text to the scan log when it is open; false when it is not.
bool writeBlueToothLog(const QString& text);
} // namespace RunEnvLog
