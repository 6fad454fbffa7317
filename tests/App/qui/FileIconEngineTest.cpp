#include "qui/FileIconEngine.h"

#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The program's icon is made before any window exists; its files are read when it is first
// drawn or measured, so a file written in between is what the icon shows.
TEST(FileIconEngine, TheFilesAreReadAtTheFirstUseNotWhenTheIconIsMade) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString small = dir.filePath(QStringLiteral("16.png"));
    const QString large = dir.filePath(QStringLiteral("48.png"));
    const QIcon icon = FileIconEngine::icon({{small, QSize(16, 16)}, {large, QSize(48, 48)}});
    EXPECT_FALSE(icon.isNull());

    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(small));
    QImage blue(48, 48, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(large));

    const QIcon copy = icon; // what a window keeps is a copy of the application's icon
    EXPECT_EQ(copy.availableSizes(), QList<QSize>({QSize(16, 16), QSize(48, 48)}));
    EXPECT_EQ(copy.pixmap(QSize(48, 48)).toImage().pixelColor(10, 10), QColor(Qt::blue));
    EXPECT_EQ(copy.pixmap(QSize(16, 16)).toImage().pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(copy.actualSize(QSize(64, 64)), QSize(48, 48));
}

} // namespace
