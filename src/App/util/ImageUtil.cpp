/*
 * Small conversions on Qt image types: an image file to XPM, XPM data to a cursor file, an SVG
 * painted onto a pixmap, and a pixmap cut to a rounded mask. Each function stands alone and shares
 * no state. The two savers fall back to a file in the program folder when no output path is given.
 */
#include "util/ImageUtil.h"

#include "util/AppHelper.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

void saveImageAsXpm(const QString& imagePath, const QString& outPath) {
    QImage image(imagePath);
    // Neither the load result nor the save result reaches the caller.
    image.save(outPath.isEmpty() ? AppHelper::appDirPath() + QStringLiteral("/output.xpm")
                                 : outPath,
               "XPM");
}

void saveXpmAsCursor(const char* const* xpm, const QString& outPath) {
    if (!xpm)
        return;
    QPixmap pixmap(xpm);
    pixmap.save(outPath.isEmpty() ? AppHelper::appDirPath() + QStringLiteral("/output.cur")
                                  : outPath,
                "CUR");
}

void renderSvgToPixmap(QPixmap* target, const QString& svgPath) {
    if (!target || target->isNull())
        return;
    QSvgRenderer renderer(svgPath);
    // The painter draws over what the pixmap already holds, so transparent parts of the SVG leave
    // those pixels as they were.
    QPainter painter(target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    renderer.render(&painter, QRectF(target->rect()));
}

QPixmap circleMaskedPixmap(const QPixmap& source, int radius) {
    if (source.isNull() || radius <= 0)
        return QPixmap();
    const QSize size(2 * radius, 2 * radius);
    QBitmap mask(size);
    mask.fill(Qt::color0);
    {
        // The painter lives in its own block so that it ends before the bitmap is used as a mask.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::color1);
        // With radius 20 the square is 40 by 40 and the 99-pixel corners are clamped to its
        // middle, which gives a disc. With radius 150 the result is a 300-pixel square with
        // rounded corners.
        painter.drawRoundedRect(QRect(QPoint(0, 0), size), 99, 99, Qt::AbsoluteSize);
    }
    // A non-square source is stretched to fill the square, not cropped.
    QPixmap scaled = source.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    scaled.setMask(mask);
    return scaled;
}
