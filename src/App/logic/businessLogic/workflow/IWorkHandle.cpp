/*
 * Out-of-line definition of the interface's virtual destructor.
 */
#include "logic/businessLogic/workflow/IWorkHandle.h"

IWorkHandle::~IWorkHandle() = default;
