#include "form/CurrentScreen.h"

QRect currentScreenGeometry;
int currentScreenScalePercent = 100;
