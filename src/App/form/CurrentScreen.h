#pragma once

#include "util/MainScreenValues.h"

#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

/// A screen's scale percentage: its logical horizontal DPI × 100 / 96, truncated.
int scalePercentOf(const QScreen* screen);

/// The available geometry of the screen under the mouse cursor, or the main window's screen's
/// when the cursor is on none.
QRect cursorScreenArea();
/// Where a window of that size stands 40 pixels in from the area's bottom-right corner. The
/// area's own top counts, so a panel above it or a screen below another keeps it on its screen.
QPoint bottomRightPlacement(const QRect& area, const QSize& size);
/// Sizes a page window to half the width and 55 % of the height of `cursorScreenArea`, centres
/// it there, shows it and raises it. Without any area it is only shown and raised.
void presentPageWindow(QWidget* window);
