#pragma once

#include <QPixmap>
#include <QString>

// Small image conversions for icons and cursors; GUI thread only (they paint on pixmaps).

/// Saves the image file as XPM to outPath, or to the program folder's "output.xpm".
void saveImageAsXpm(const QString& imagePath, const QString& outPath = QString());
/// Saves XPM data as a cursor file to outPath, or to the program folder's "output.cur".
void saveXpmAsCursor(const char* const* xpm, const QString& outPath = QString());
/// Paints the SVG file over the whole target.
void renderSvgToPixmap(QPixmap* target, const QString& svgPath);
/// The source scaled to a square of side 2 × radius, masked by a rectangle with 99-pixel round
/// corners (a disc up to radius 99); null for a null source or a radius below 1.
QPixmap circleMaskedPixmap(const QPixmap& source, int radius);
