#pragma once

#include "KestleGlobal.h"
#include "QsLogLevel.h"

#include <QByteArray>
#include <QSharedPointer>
#include <QString>

class QObject;

namespace QsLogging {

/// One finished log line as the logger hands it out: its UTF-8 bytes with the line end, and
/// the same line as a text, decoded only when a destination asks for it.
class KESTLE_EXPORT LogLine {
public:
    explicit LogLine(const QByteArray& utf8WithLineEnd) : m_utf8(utf8WithLineEnd) {}
    LogLine(const LogLine&) = delete;
    LogLine& operator=(const LogLine&) = delete;

    const QByteArray& utf8() const { return m_utf8; }
    /// Without the line end.
    const QString& text() const;

private:
    const QByteArray& m_utf8;
    mutable QString m_text;
    mutable bool m_decoded = false;
};

/// Receives every finished log line and puts it somewhere.
class KESTLE_EXPORT Destination {
public:
    typedef void (*LogFunction)(const QString& message, Level level);

    virtual ~Destination();
    virtual void write(const QString& message, Level level) = 0;
    /// The logger's call: destinations that write bytes take the UTF-8 line; the others get
    /// its text through `write`.
    virtual void writeEncoded(const LogLine& line, Level level);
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
