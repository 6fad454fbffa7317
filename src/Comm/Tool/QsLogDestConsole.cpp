/*
 * Writes each line to stderr as UTF-8 with a newline. Each line is flushed at once.
 */
#include "QsLogDestConsole.h"

#include <cstdio>

namespace QsLogging {

void DebugOutputDestination::write(const QString& message, Level) {
    const QByteArray bytes = message.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace QsLogging
