/*
 * Out-of-line definition of the callback interface's defaulted virtual destructor.
 */
#include "logic/businessLogic/AsrEngine/IAsrCallback.h"

IAsrCallback::~IAsrCallback() = default;
