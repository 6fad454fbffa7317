/*
 * Out-of-line definition of the interface's virtual destructor.
 */
#include "logic/businessLogic/workflow/IRecordStatus.h"

IRecordStatus::~IRecordStatus() = default;
