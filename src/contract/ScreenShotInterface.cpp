/*
 * Out-of-line constructor and destructor of the screenshot contract; each instance starts with no
 * Qt parent.
 */
#include "ScreenShotInterface.h"

ScreenShotInterface::ScreenShotInterface() : QObject(nullptr) {}

ScreenShotInterface::~ScreenShotInterface() = default;
