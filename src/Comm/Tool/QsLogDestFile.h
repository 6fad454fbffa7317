#pragma once

#include "QsLogDest.h"

#include <QFile>

namespace QsLogging {

/// How a file destination makes room: by size, or not at all.
class KESTLE_EXPORT RotationStrategy {
public:
    virtual ~RotationStrategy();
    virtual void noteFile(const QFile& file) = 0;
    /// A line of this many UTF-8 bytes (line end not counted) was written.
    virtual void countBytes(qint64 bytes) = 0;
    virtual bool needsRotation() = 0;
    virtual void rotate() = 0;
    virtual QIODevice::OpenMode openModeFlag() = 0;
};
typedef QSharedPointer<RotationStrategy> RotationStrategyPtr;

/// No rotation: the file is emptied at each start.
class KESTLE_EXPORT NullRotationStrategy : public RotationStrategy {
public:
    void noteFile(const QFile&) override {}
    void countBytes(qint64) override {}
    bool needsRotation() override { return false; }
    void rotate() override {}
    QIODevice::OpenMode openModeFlag() override { return QIODevice::Truncate; }
};

/// Rotation by size into numbered backups "<file>.1" (newest) … "<file>.N".
class KESTLE_EXPORT SizeRotationStrategy : public RotationStrategy {
public:
    static const int MaxBackupCount;

    void noteFile(const QFile& file) override;
    void countBytes(qint64 bytes) override;
    bool needsRotation() override;
    void rotate() override;
    QIODevice::OpenMode openModeFlag() override;

    void setMaxSize(qint64 size);
    void setMaxBackups(int backups);
    qint64 currentSize() const { return mCurrentSizeInBytes; }
    int backupCount() const { return mBackupsCount; }

private:
    QString mFileName;
    qint64 mCurrentSizeInBytes = 0;
    qint64 mMaxSizeInBytes = 0;
    int mBackupsCount = 0;
};

/// Writes each line to a file and flushes it, rotating as its strategy says.
class KESTLE_EXPORT FileDestination : public Destination {
public:
    FileDestination(const QString& filePath, RotationStrategyPtr rotationStrategy);
    void write(const QString& message, Level level) override;
    void writeEncoded(const LogLine& line, Level level) override;
    bool isValid() override;

protected:
    /// Writes one UTF-8 line, its line end included, with a single unbuffered write.
    void writeLine(const QByteArray& utf8Line);

private:
    QIODevice::OpenMode openMode() const;

    QFile mFile;
    RotationStrategyPtr mRotationStrategy;
};

/// A file destination that only takes lines of a band of levels (both ends included).
class KESTLE_EXPORT LevelFileDestination : public FileDestination {
public:
    LevelFileDestination(const QString& filePath, RotationStrategyPtr rotationStrategy,
                         Level lowest, Level highest);
    void write(const QString& message, Level level) override;
    void writeEncoded(const LogLine& line, Level level) override;

private:
    Level mLowest;
    Level mHighest;
};

} // namespace QsLogging
