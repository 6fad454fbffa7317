#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/// Reads a JSON file of the data folders as normalised text, as the cached lists are read.
namespace JsonFile {

/// Turns the file's text into the JSON text before it is parsed (e.g. a cipher's inverse).
using Decode = QString (*)(const QString& text);

/// The info line of a file that is there but does not open, followed by its path.
extern const char* const OpenFailed;

/// The file's bytes, read in text mode; nothing when it is missing or cannot be opened. It logs
/// nothing, so that the caller's line carries the caller's source path: `unreadable`, when
/// given, tells a file that is there but did not open (the caller logs `OpenFailed`).
std::optional<QByteArray> readExisting(const QString& path, bool* unreadable = nullptr);
/// The file's JSON written out again indented; empty when the file is missing, cannot be opened
/// or is no JSON (both logged at info level). With decode the text is given to it first.
QString readIndented(const QString& path, Decode decode = nullptr);

} // namespace JsonFile
