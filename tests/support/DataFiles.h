#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <utility>

namespace testsupport {

/// Writes the bytes as the whole file at the path, making its folders, and gives it the mode
/// asked for (-1 leaves the umask's). A file that cannot be written in full fails the test;
/// returns whether it was written.
inline bool writeFile(const QString& path, const QByteArray& bytes, int mode = -1) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << path.toStdString() << ": "
                      << file.errorString().toStdString();
        return false;
    }
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    if (!written)
        ADD_FAILURE() << "cannot write all of " << path.toStdString();
    if (mode >= 0)
        ::chmod(QFile::encodeName(path).constData(), mode_t(mode));
    return written;
}

/// Writes files by name into one folder (a data root, a test's temporary folder).
class DataFiles {
public:
    explicit DataFiles(QString folder) : m_folder(std::move(folder)) {}

    QString path(const QString& name) const { return QDir(m_folder).filePath(name); }
    /// Writes the file and returns its path.
    QString write(const QString& name, const QByteArray& bytes, int mode = -1) const {
        const QString to = path(name);
        writeFile(to, bytes, mode);
        return to;
    }

private:
    QString m_folder;
};

} // namespace testsupport
