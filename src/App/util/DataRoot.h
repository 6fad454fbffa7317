#pragma once

#include <QString>

/// The folder every data file of the program lies under, and the rule that picks it; the one
/// place the layers below the application services learn it from.
namespace DataRoot {

/// The program folder when it holds "config/pelorin.ini", else the per-user folder with its last
/// occurrence of the application name cut off and "morvanetavrel" in its place.
QString resolveDataRoot(const QString& appDir, const QString& userDataDir, const QString& appName);
/// resolveDataRoot for this process: its folder, its per-user data folder and its name.
QString computeDataRoot();
/// computeDataRoot of the first call, kept for the rest of the process; any thread may ask.
QString dataRoot();
/// Creates the data root followed by a relative path that starts with "/" when it is missing.
void mkpathInDataDir(const QString& relative);

} // namespace DataRoot
