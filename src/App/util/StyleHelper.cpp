#include "util/StyleHelper.h"

#include <QGuiApplication>
#include <QScreen>

int StyleHelper::screenWidth = 1920;
int StyleHelper::screenHeight = 1080;
int StyleHelper::dpi = 96;
double StyleHelper::dpiFactor = 0;

StyleHelper::StyleHelper() { init(); }

void StyleHelper::init()
{
    // Without a screen (no display at all) the fields keep their values.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    screenWidth = screen->geometry().width();
    screenHeight = screen->geometry().height();
    setDpi(screen->logicalDotsPerInchX());
}

void StyleHelper::setDpi(double logicalDpi)
{
    dpi = int(logicalDpi);
    dpiFactor = double(dpi) / 96;
}

double StyleHelper::scaled(double value) { return value * dpiFactor; }

double StyleHelper::scaleByDpi(double value) { return scaled(value); }
