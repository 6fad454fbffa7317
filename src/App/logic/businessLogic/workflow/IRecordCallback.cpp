/*
 * Out-of-line definition of the interface's virtual destructor.
 */
#include "logic/businessLogic/workflow/IRecordCallback.h"

IRecordCallback::~IRecordCallback() = default;
