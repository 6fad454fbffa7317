#pragma once

#include "KestleGlobal.h"
#include "QsLogLevel.h"

#include <QSharedPointer>
#include <QString>

class QObject;

namespace QsLogging {

/// Receives every finished log line and puts it somewhere.
class KESTLE_EXPORT Destination {
public:
    typedef void (*LogFunction)(const QString& message, Level level);

    virtual ~Destination();
    virtual void write(const QString& message, Level level) = 0;
    /// The same line, also as UTF-8 with its line end; destinations that write bytes use it.
    virtual void writeEncoded(const QString& message, const QByteArray& utf8Line, Level level);
    virtual bool isValid() = 0;
};
typedef QSharedPointer<Destination> DestinationPtr;

/// Size limit of a rotated log file, in bytes.
struct KESTLE_EXPORT MaxSizeBytes {
    MaxSizeBytes() : size(0) {}
    explicit MaxSizeBytes(qint64 size_) : size(size_) {}
    qint64 size;
};

/// Number of numbered backups a rotated log file keeps.
struct KESTLE_EXPORT MaxOldLogCount {
    MaxOldLogCount() : count(0) {}
    explicit MaxOldLogCount(int count_) : count(count_) {}
    int count;
};

enum LogRotationOption { DisableLogRotation = 0, EnableLogRotation = 1 };

/// Makers of the destinations the program hands to the logger.
class KESTLE_EXPORT DestinationFactory {
public:
    static DestinationPtr
    MakeFileDestination(const QString& filePath, LogRotationOption rotation = DisableLogRotation,
                        const MaxSizeBytes& sizeInBytesToRotateAfter = MaxSizeBytes(),
                        const MaxOldLogCount& oldLogsToKeep = MaxOldLogCount());
    static DestinationPtr
    MakeLevelFileDestination(const QString& filePath, Level lowest, Level highest,
                             LogRotationOption rotation = DisableLogRotation,
                             const MaxSizeBytes& sizeInBytesToRotateAfter = MaxSizeBytes(),
                             const MaxOldLogCount& oldLogsToKeep = MaxOldLogCount());
    static DestinationPtr MakeDebugOutputDestination();
    static DestinationPtr MakeFunctorDestination(Destination::LogFunction f);
    static DestinationPtr MakeFunctorDestination(QObject* receiver, const char* member);
};

} // namespace QsLogging
