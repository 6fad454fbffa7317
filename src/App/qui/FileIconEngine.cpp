/*
 * Wraps a file list in a QIcon whose files are loaded only when the icon is first painted or
 * measured; every query goes through loaded().
 */
#include "qui/FileIconEngine.h"

#include <utility>

FileIconEngine::FileIconEngine(QList<File> files) : m_files(std::move(files)) {}

QIcon FileIconEngine::icon(QList<File> files) {
    return QIcon(new FileIconEngine(std::move(files)));
}

const QIcon& FileIconEngine::loaded() const {
    // The cache is filled once, on the first call from any of the queries; mutable lets the const
    // queries fill it.
    if (!m_icon) {
        m_icon = std::make_unique<QIcon>();
        for (const File& file : m_files)
            m_icon->addFile(file.path, file.size);
    }
    return *m_icon;
}

void FileIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                           QIcon::State state) {
    loaded().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize FileIconEngine::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return loaded().actualSize(size, mode, state);
}

QPixmap FileIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return loaded().pixmap(size, mode, state);
}

QList<QSize> FileIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state) const {
    return loaded().availableSizes(mode, state);
}

QString FileIconEngine::key() const {
    return QStringLiteral("FileIconEngine");
}

QIconEngine* FileIconEngine::clone() const {
    // Copies only the file list, so a clone loads the files again on its own first use.
    return new FileIconEngine(m_files);
}
