/*
 * Formats a reply envelope as one log line and logs failed outcomes at debug level, where code 0
 * counts as success and logs nothing.
 */
#include "orm/data/Response.h"

#include "QsLog.h"

namespace HttpRequest {

QString Response::toString() const {
    return QStringLiteral(" status : %1; msg : %2; rc : %3; data: %4 ")
        .arg(status)
        .arg(msg, code, data);
}

void Response::logFailure(const QString& msg, int code) {
    if (code == 0)
        return;
    QLOG_DEBUG() << QStringLiteral("Failed - msg: %1 ,code: %2").arg(msg).arg(code);
}

} // namespace HttpRequest
