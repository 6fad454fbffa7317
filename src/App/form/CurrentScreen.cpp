#include "form/CurrentScreen.h"

#include <QScreen>

QRect screenAvailableRect;
int screenScalePercent = 100;

int scalePercentOf(const QScreen* screen) {
    return screen ? int(screen->logicalDotsPerInchX() * 100 / 96) : 100;
}
