#pragma once

#include <QString>

/// Loads the word-capture library of the program folder ("libGetWord.so") by its absolute
/// path and binds its 22 entry points into getWordApi; 1 when all were found, else 0 (the
/// entries found before the first missing one stay bound and the library stays loaded).
int getWordLoad();
/// The same for a library at the given absolute path.
int getWordLoadFrom(const QString& libraryPath);
/// Clears the table; when a library is loaded, unloads it and returns 1, else 0.
int getWordUnload();
/// The library getWordLoad opens.
QString getWordLibraryPath();
