/*
 * Gives the capture-stream interface its out-of-line virtual destructor.
 */
#include "logic/businessLogic/workflow/device/ICaptureStream.h"

ICaptureStream::~ICaptureStream() = default;
