#pragma once

#include <QString>

#include <string>

/// The service-account key of the Google speech and engine records: the text of the key file
/// that "/Setting/GoogleCredentialFile" names, read once. The key is a secret: it is never
/// logged or shown.
class GoogleCredential {
public:
    GoogleCredential() = delete;

    /// The key file's text; empty when no file is set or it cannot be read.
    static QString text();
    /// The same text for the streaming speech client.
    static const std::string& bytes();

    /// Reads a key file: a relative path lies under the data root. Empty on any failure.
    static QString readKeyFile(const QString& path, const QString& dataRoot);
};
