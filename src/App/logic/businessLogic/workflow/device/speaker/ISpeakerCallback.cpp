/*
 * Defines the callback interface's virtual destructor out of line.
 */
#include "logic/businessLogic/workflow/device/speaker/ISpeakerCallback.h"

ISpeakerCallback::~ISpeakerCallback() = default;
