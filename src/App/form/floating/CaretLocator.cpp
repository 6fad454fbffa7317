/*
 * The interface's virtual destructor, defined out of line.
 */
#include "form/floating/CaretLocator.h"

CaretLocator::~CaretLocator() = default;
