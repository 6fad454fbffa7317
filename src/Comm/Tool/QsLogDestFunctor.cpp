/*
 * Forwards lines to a plain function or to a receiver's slot.
 */
#include "QsLogDestFunctor.h"

namespace QsLogging {

FunctorDestination::FunctorDestination(LogFunction f) : mLogFunction(f) {}

FunctorDestination::FunctorDestination(QObject* receiver, const char* member) {
    // Queued, so the slot runs in the receiver's thread, not under the logger's lock.
    connect(this, SIGNAL(logMessageReady(QString, int)), receiver, member, Qt::QueuedConnection);
}

void FunctorDestination::write(const QString& message, Level level) {
    if (mLogFunction)
        mLogFunction(message, level);
    // Trace lines reach only the function.
    if (level > TraceLevel)
        emit logMessageReady(message, level);
}

} // namespace QsLogging
