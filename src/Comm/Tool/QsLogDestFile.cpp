#include "QsLogDestFile.h"

#include <QTextCodec>

#include <cstdio>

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

void SizeRotationStrategy::countMessage(const QString& message) {
    mCurrentSizeInBytes += message.toUtf8().size();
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
    mOutputStream.setDevice(&mFile);
    // Sizes are counted in UTF-8, and the file is read as UTF-8: write it so, whatever the locale.
    mOutputStream.setCodec(QTextCodec::codecForName("UTF-8"));
    mRotationStrategy->noteFile(mFile);
}

QIODevice::OpenMode FileDestination::openMode() const {
    return QIODevice::WriteOnly | QIODevice::Text | mRotationStrategy->openModeFlag();
}

void FileDestination::write(const QString& message, Level) {
    writeLine(message);
}

void FileDestination::writeLine(const QString& message) {
    mRotationStrategy->countMessage(message);
    if (mRotationStrategy->needsRotation()) {
        mOutputStream.setDevice(nullptr);
        mFile.close();
        mRotationStrategy->rotate();
        if (!mFile.open(openMode()))
            reportToStderr(QStringLiteral("QsLog: could not reopen log file ") + mFile.fileName());
        mRotationStrategy->noteFile(mFile);
        mOutputStream.setDevice(&mFile);
        mOutputStream.setCodec(QTextCodec::codecForName("UTF-8"));
    }
    mOutputStream << message << '\n';
    mOutputStream.flush();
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
    writeLine(message);
}

} // namespace QsLogging
