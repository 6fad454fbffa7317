#include "StandInScreenShot.h"

#include "StandInCounter.h"

StandInScreenShot::StandInScreenShot() { standin::noteCreated("standin.Corvath"); }
