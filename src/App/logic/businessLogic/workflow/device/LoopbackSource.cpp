/*
 * Gives the loopback-source interface its out-of-line virtual destructor.
 */
#include "logic/businessLogic/workflow/device/LoopbackSource.h"

LoopbackSource::~LoopbackSource() = default;
