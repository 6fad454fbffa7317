#pragma once

#include <QIcon>
#include <QIconEngine>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>

/// An icon of image files at given sizes that reads and decodes them when it is first drawn or
/// measured, not when it is made. `QIcon::addFile` decodes every file at once (the program's
/// icon: six PNG files, 256 pixels the largest), which a start that shows no window need not
/// pay.
class FileIconEngine : public QIconEngine {
public:
    struct File {
        QString path;
        QSize size;
    };

    explicit FileIconEngine(QList<File> files);

    /// The icon of those files.
    static QIcon icon(QList<File> files);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) const override;
    QString key() const override;
    QIconEngine* clone() const override;

private:
    /// The files as Qt's own icon, read on first use.
    const QIcon& loaded() const;

    QList<File> m_files;
    mutable std::unique_ptr<QIcon> m_icon;
};
