#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>

/// The overlay's pixel work over plain pictures, so that it runs without a screen.
namespace OverlayPixels {

/// The dimming outside the spotlight: black at alpha 150.
constexpr int kSpotlightAlpha = 150;
/// What the magnifier shows for a place outside the screen picture: red 0, green 0, blue 2.
constexpr QRgb kOutsidePixel = 0xff000002u;

/// A new spotlight picture of the given size, format ARGB32 (uninitialised).
QImage makeSpotlightImage(QSize size);
/// Fills the picture with the dimming and clears an antialiased circle of the radius about
/// the centre, which is in the picture's own coordinates.
void drawSpotlight(QImage& image, QPoint centre, int radius);

/// The longest source side the magnifier builds (far beyond any screen).
constexpr int kMaxSourceSide = 1 << 15;

/// The source size of a view at a ratio: each side divided and truncated toward zero; no area
/// for a ratio that is not a positive number or for a side above `kMaxSourceSide`.
QSize magnifierSourceSize(QSize view, double ratio);
/// Whether a zoom ratio is a finite number above 0.
bool isUsableRatio(double ratio);
/// The top-left of a rectangle of the size centred on the point, halves by integer division.
QPoint centredOrigin(QPoint point, QSize size);
/// The source rectangle's pixels, format RGB888: the picture's pixel where it lies inside the
/// picture, `kOutsidePixel` where it does not; null for no area or when no memory holds it.
QImage magnifierSource(const QImage& picture, QPoint origin, QSize size);
/// The zoomed view: the source itself at ratio exactly 1.0, else the source scaled smoothly to
/// the view width.
QImage magnifierZoom(const QImage& source, int viewWidth, double ratio);

} // namespace OverlayPixels
