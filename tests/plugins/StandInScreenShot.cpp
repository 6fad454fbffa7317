#include "StandInScreenShot.h"

StandInScreenShot::StandInScreenShot() = default;
