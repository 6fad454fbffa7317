/*
 * Defines the two screen globals with their starting values: a null rectangle and 100 percent.
 */
#include "util/MainScreenValues.h"

QRect screenAvailableRect;
int screenScalePercent = 100;
