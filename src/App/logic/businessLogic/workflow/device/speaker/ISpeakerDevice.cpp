/*
 * Defines the speaker device interface's virtual destructor out of line.
 */
#include "logic/businessLogic/workflow/device/speaker/ISpeakerDevice.h"

ISpeakerDevice::~ISpeakerDevice() = default;
