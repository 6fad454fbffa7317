/*
 * Turns a finished log line into text for destinations and builds the destinations. Each factory
 * method pairs a file destination with a rotation strategy, or wraps stderr or a callback, and
 * returns it as a shared pointer for the logger's list.
 */
#include "QsLogDest.h"

#include "QsLogDestConsole.h"
#include "QsLogDestFile.h"
#include "QsLogDestFunctor.h"

namespace QsLogging {

Destination::~Destination() = default;

const QString& LogLine::text() const {
    if (!m_decoded) {
        // The text is decoded at most once per line and cached. The trailing newline is cut, so a
        // 13-byte line ending in "\n" decodes 12 bytes.
        const int size = m_utf8.endsWith('\n') ? m_utf8.size() - 1 : m_utf8.size();
        m_text = QString::fromUtf8(m_utf8.constData(), size);
        m_decoded = true;
    }
    return m_text;
}

void Destination::writeEncoded(const LogLine& line, Level level) {
    // The default path for destinations that only take text. File destinations override it to
    // write the bytes directly.
    write(line.text(), level);
}

namespace {
RotationStrategyPtr makeStrategy(LogRotationOption rotation, const MaxSizeBytes& size,
                                 const MaxOldLogCount& backups) {
    // With rotation enabled, the strategy gets the size limit and backup count. The count is
    // capped at MaxBackupCount by setMaxBackups. Otherwise the null strategy applies, which opens
    // the file with Truncate.
    if (rotation == EnableLogRotation) {
        auto strategy = QSharedPointer<SizeRotationStrategy>::create();
        strategy->setMaxSize(size.size);
        strategy->setMaxBackups(backups.count);
        return strategy;
    }
    return QSharedPointer<NullRotationStrategy>::create();
}
} // namespace

DestinationPtr DestinationFactory::MakeFileDestination(const QString& filePath,
                                                       LogRotationOption rotation,
                                                       const MaxSizeBytes& size,
                                                       const MaxOldLogCount& backups) {
    return DestinationPtr(new FileDestination(filePath, makeStrategy(rotation, size, backups)));
}

DestinationPtr DestinationFactory::MakeLevelFileDestination(const QString& filePath, Level lowest,
                                                            Level highest,
                                                            LogRotationOption rotation,
                                                            const MaxSizeBytes& size,
                                                            const MaxOldLogCount& backups) {
    return DestinationPtr(
        new LevelFileDestination(filePath, makeStrategy(rotation, size, backups), lowest, highest));
}

DestinationPtr DestinationFactory::MakeDebugOutputDestination() {
    return DestinationPtr(new DebugOutputDestination);
}

DestinationPtr DestinationFactory::MakeFunctorDestination(Destination::LogFunction f) {
    return DestinationPtr(new FunctorDestination(f));
}

DestinationPtr DestinationFactory::MakeFunctorDestination(QObject* receiver, const char* member) {
    // Made as a QObject-typed shared pointer so that Qt's weak tracking works on it too.
    return QSharedPointer<FunctorDestination>(new FunctorDestination(receiver, member));
}

} // namespace QsLogging
