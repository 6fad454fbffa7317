#include "form/CurrentScreen.h"

#include "util/AppHelper.h"

#include <QScreen>

QRect screenAvailableRect;
int screenScalePercent = 100;

int scalePercentOf(const QScreen* screen) {
    return screen ? int(screen->logicalDotsPerInchX() * 100 / 96) : 100;
}

QRect cursorScreenArea() {
    if (QScreen* screen = AppHelper::getCurrentScreen())
        return screen->availableGeometry();
    return screenAvailableRect;
}

QPoint bottomRightPlacement(const QRect& area, const QSize& size) {
    return QPoint(area.right() - (size.width() - 1) - 40, area.bottom() - (size.height() - 1) - 40);
}
