#pragma once

#include <QString>

namespace HttpRequest {

/// The backend's reply envelope as every caller sees it; code "0" means success.
struct Response {
    int status = 0;
    QString msg;
    QString code;
    QString data;

    /// One-line form for log lines.
    QString toString() const;
    /// Logs a failed outcome at debug level; a code of 0 logs nothing.
    static void logFailure(const QString& msg, int code);
};

} // namespace HttpRequest
