/*
 * Out-of-line constructor and destructor of the speed test contract; each instance starts with no
 * Qt parent.
 */
#include "SpeedTestInterface.h"

SpeedTestInterface::SpeedTestInterface() : QObject(nullptr) {}

SpeedTestInterface::~SpeedTestInterface() = default;
