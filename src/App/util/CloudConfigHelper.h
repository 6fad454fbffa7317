#pragma once

#include <QString>

/// Pulls and caches the cloud configuration; here: the reader of the cached JSON files.
class CloudConfigHelper {
public:
    /// The file's JSON in normalised indented form; empty when the file is missing, unreadable
    /// or not JSON. With decrypt the file is deciphered first.
    static QString readJsonFile(const QString& path, bool decrypt);

private:
    /// Deciphers an enciphered cached file's text; the empty text when it cannot.
    static QString decryptCachedText(const QString& text);
};
