/*
 * Pure image helpers for the overlay. They make the dimmed spotlight picture with a clear hole,
 * and they run the magnifier's chain of source size, centred source rectangle, pixel cut and
 * smooth zoom, which Magnifier::followCursor calls in that order.
 */
#include "form/floating/OverlayPixels.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstring>

namespace OverlayPixels {

QImage makeSpotlightImage(QSize size) {
    return QImage(size, QImage::Format_ARGB32);
}

void drawSpotlight(QImage& image, QPoint centre, int radius) {
    if (image.isNull())
        return;
    // Covers every pixel, so the uninitialised picture from makeSpotlightImage is fully written.
    image.fill(QColor(0, 0, 0, kSpotlightAlpha));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addEllipse(QPointF(centre), radius, radius);
    // Clear sets the circle's pixels to full transparency instead of blending over the dimming.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(path, QBrush(Qt::transparent, Qt::SolidPattern));
}

QSize magnifierSourceSize(QSize view, double ratio) {
    if (!isUsableRatio(ratio))
        return QSize(0, 0);
    const double w = view.width() / ratio;
    const double h = view.height() / ratio;
    // A tiny ratio from a hand-edited record would ask for a picture no memory holds.
    if (w > kMaxSourceSide || h > kMaxSourceSide)
        return QSize(0, 0);
    // For example, 400 by 300 at ratio 3 gives 133.3 and 100, truncated to 133 by 100; ratio 0.01
    // gives 40000 by 30000, which is above the limit, so the result is 0 by 0.
    return QSize(int(w), int(h));
}

bool isUsableRatio(double ratio) {
    return std::isfinite(ratio) && ratio > 0.0;
}

QPoint centredOrigin(QPoint point, QSize size) {
    // Point (10, 10) and size 5 by 5 give (8, 8).
    return QPoint(point.x() - size.width() / 2, point.y() - size.height() / 2);
}

QImage magnifierSource(const QImage& picture, QPoint origin, QSize size) {
    if (size.width() <= 0 || size.height() <= 0)
        return QImage();
    QImage out(size, QImage::Format_RGB888);
    if (out.isNull())
        return QImage();
    // Raw bytes 0, 0, 2 for every place the picture does not cover.
    for (int j = 0; j < size.height(); ++j) {
        uchar* pixel = out.scanLine(j);
        for (int i = 0; i < size.width(); ++i, pixel += 3) {
            pixel[0] = 0;
            pixel[1] = 0;
            pixel[2] = 2;
        }
    }
    // For example, origin (-50, -20) and size 200 by 150 over a 1920 by 1080 picture give an
    // inside of 150 by 130 at (0, 0), with dx 50 and dy 20, so picture rows land from output row
    // 20 at byte 150.
    const QRect inside = QRect(origin, size).intersected(picture.rect());
    if (inside.isEmpty())
        return out;
    // Byte offsets are pointer-sized: a row of a wide picture takes them past an int.
    const qsizetype dx = inside.left() - origin.x();
    const int dy = inside.top() - origin.y();
    if (picture.format() == QImage::Format_RGB888) {
        // The overlay keeps its screen picture in this format: rows copy as they are.
        for (int y = 0; y < inside.height(); ++y)
            std::memcpy(out.scanLine(dy + y) + 3 * dx,
                        picture.constScanLine(inside.top() + y) + qsizetype{3} * inside.left(),
                        size_t{3} * size_t(inside.width()));
        return out;
    }
    for (int y = 0; y < inside.height(); ++y) {
        uchar* pixel = out.scanLine(dy + y) + 3 * dx;
        for (int x = 0; x < inside.width(); ++x, pixel += 3) {
            const QRgb c = picture.pixel(inside.left() + x, inside.top() + y);
            pixel[0] = uchar(qRed(c));
            pixel[1] = uchar(qGreen(c));
            pixel[2] = uchar(qBlue(c));
        }
    }
    return out;
}

QImage magnifierZoom(const QImage& source, int viewWidth, double ratio) {
    if (ratio == 1.0 || source.isNull())
        return source;
    // Keeps the aspect ratio: a 200 by 150 source scaled to width 400 becomes 400 by 300.
    return source.scaledToWidth(viewWidth, Qt::SmoothTransformation);
}

} // namespace OverlayPixels
