/*
 * Screen helpers for placing windows: a screen's scale, the free area of the screen under the
 * cursor, a bottom-right spot in an area, and a page window sized and centred in that area.
 */
#include "form/CurrentScreen.h"

#include "util/AppHelper.h"

#include <QScreen>
#include <QWidget>

int scalePercentOf(const QScreen* screen) {
    // A logical DPI of 144 gives 150; no screen gives 100.
    return screen ? int(screen->logicalDotsPerInchX() * 100 / 96) : 100;
}

QRect cursorScreenArea() {
    if (QScreen* screen = AppHelper::getCurrentScreen())
        return screen->availableGeometry();
    return screenAvailableRect;
}

QPoint bottomRightPlacement(const QRect& area, const QSize& size) {
    // Right edge 1919 and width 300 give x = 1919 − 299 − 40 = 1580, so the window's right edge
    // sits at 1879.
    return QPoint(area.right() - (size.width() - 1) - 40, area.bottom() - (size.height() - 1) - 40);
}

void presentPageWindow(QWidget* window) {
    const QRect area = cursorScreenArea();
    if (area.isValid()) {
        window->resize(int(area.width() * 0.5), int(area.height() * 0.55));
        QRect frame = window->geometry();
        frame.moveCenter(area.center());
        window->move(frame.topLeft());
    }
    window->show();
    window->raise();
}
