#pragma once

#include "QsLogDest.h"

#include <QObject>

namespace QsLogging {

/// Hands each line to a function and, above trace, to a queued Qt signal.
class KESTLE_EXPORT FunctorDestination : public QObject, public Destination {
    Q_OBJECT
public:
    explicit FunctorDestination(LogFunction f);
    FunctorDestination(QObject* receiver, const char* member);

    void write(const QString& message, Level level) override;
    bool isValid() override { return true; }

signals:
    void logMessageReady(const QString& message, int level);

private:
    LogFunction mLogFunction = nullptr;
};

} // namespace QsLogging
