#pragma once

#include "device/ContextPin.h"

class DeviceContext;

/// What every handler of a device's arrival does first, whichever window or server adds it.
namespace DeviceArrival {

/// The pin that holds the context while it is added. An arrival is queued from a listener
/// thread: a device gone since gives an empty pin (one DEBUG line).
ContextPin pin(DeviceContext* context);

} // namespace DeviceArrival
