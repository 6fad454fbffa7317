#include "QsLogDestFile.h"

#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace QsLogging {

namespace {
// Diagnostics about the log itself go to stderr, without a line end.
void reportToStderr(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}
} // namespace

const int SizeRotationStrategy::MaxBackupCount = 10;

RotationStrategy::~RotationStrategy() = default;

void SizeRotationStrategy::noteFile(const QFile& file) {
    mFileName = file.fileName();
    mCurrentSizeInBytes = file.size();
}

void SizeRotationStrategy::countBytes(qint64 bytes) {
    mCurrentSizeInBytes += bytes;
}

bool SizeRotationStrategy::needsRotation() {
    return mCurrentSizeInBytes > mMaxSizeInBytes;
}

void SizeRotationStrategy::rotate() {
    if (!mBackupsCount) {
        if (!QFile::remove(mFileName))
            reportToStderr(QStringLiteral("QsLog: backup delete failed ") + mFileName);
        return;
    }

    const auto backupName = [this](int i) {
        return mFileName + QLatin1Char('.') + QString::number(i);
    };

    // Find the last backup that can be shifted; a gap in the numbers stops the search.
    int lastExistingBackupIndex = 0;
    for (int i = 1; i <= mBackupsCount; ++i) {
        if (!QFile::exists(backupName(i)))
            break;
        lastExistingBackupIndex = qMin(i, mBackupsCount - 1);
    }

    for (int i = lastExistingBackupIndex; i >= 1; --i) {
        const QString oldName = backupName(i);
        const QString newName = backupName(i + 1);
        if (QFile::exists(newName))
            QFile::remove(newName);
        if (!QFile::rename(oldName, newName))
            reportToStderr(QStringLiteral("QsLog: could not rename backup ") + oldName +
                           QStringLiteral(" to ") + newName);
    }

    const QString first = backupName(1);
    if (QFile::exists(first))
        QFile::remove(first);
    if (!QFile::rename(mFileName, first))
        reportToStderr(QStringLiteral("QsLog: could not rename log ") + mFileName +
                       QStringLiteral(" to ") + first);
}

QIODevice::OpenMode SizeRotationStrategy::openModeFlag() {
    return QIODevice::Append;
}

void SizeRotationStrategy::setMaxSize(qint64 size) {
    mMaxSizeInBytes = size;
}

void SizeRotationStrategy::setMaxBackups(int backups) {
    mBackupsCount = qMin(backups, MaxBackupCount);
}

FileDestination::FileDestination(const QString& filePath, RotationStrategyPtr rotationStrategy)
    : mRotationStrategy(rotationStrategy) {
    mFile.setFileName(filePath);
    if (!mFile.open(openMode()))
        reportToStderr(QStringLiteral("QsLog: could not open log file ") + filePath);
    mRotationStrategy->noteFile(mFile);
}

QIODevice::OpenMode FileDestination::openMode() const {
    // Unbuffered: each line reaches the file in the one write that hands it over, so lines
    // of several threads never interleave and nothing waits in memory when the process dies.
    return QIODevice::WriteOnly | QIODevice::Unbuffered | mRotationStrategy->openModeFlag();
}

void FileDestination::write(const QString& message, Level) {
    QByteArray line = message.toUtf8();
    line += '\n';
    writeLine(line);
}

void FileDestination::writeEncoded(const LogLine& line, Level) {
    writeLine(line.utf8());
}

void FileDestination::writeLine(const QByteArray& utf8Line) {
    // Sizes are counted in UTF-8, as the file is written and read.
    mRotationStrategy->countBytes(utf8Line.size() - 1);
    if (mRotationStrategy->needsRotation()) {
        mFile.close();
        mRotationStrategy->rotate();
        if (!mFile.open(openMode()))
            reportToStderr(QStringLiteral("QsLog: could not reopen log file ") + mFile.fileName());
        mRotationStrategy->noteFile(mFile);
    }
    if (!mFile.isOpen())
        return;
    // Straight to the descriptor: the file is unbuffered, so QIODevice would only add its
    // checks on the way to the same write.
    const int descriptor = mFile.handle();
    const char* data = utf8Line.constData();
    qint64 left = utf8Line.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        left -= written;
    }
}

bool FileDestination::isValid() {
    return mFile.isOpen();
}

LevelFileDestination::LevelFileDestination(const QString& filePath,
                                           RotationStrategyPtr rotationStrategy, Level lowest,
                                           Level highest)
    : FileDestination(filePath, rotationStrategy), mLowest(lowest), mHighest(highest) {}

void LevelFileDestination::write(const QString& message, Level level) {
    if (level < mLowest || level > mHighest)
        return;
    FileDestination::write(message, level);
}

void LevelFileDestination::writeEncoded(const LogLine& line, Level level) {
    if (level < mLowest || level > mHighest)
        return;
    FileDestination::writeEncoded(line, level);
}

} // namespace QsLogging
