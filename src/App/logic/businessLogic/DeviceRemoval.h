#pragma once

#include <functional>

class DeviceContext;

/// The steps every removal of a device shares, whichever handler removes it: the context is
/// pinned for the removal and retired after it, its running function stops at once and the
/// user is told the device is gone.
namespace DeviceRemoval {

/// The trace line of a removal that stops the device's functions, and the fatal line of a stop
/// that threw (the removal goes on). Each removal logs them from its own file, under its own
/// source path.
extern const char* const StoppingFunctions;
extern const char* const StopFailed;

/// Runs `steps` on the context while it is pinned, then retires it. A removal is queued from
/// a listener thread: a context retired meanwhile is not touched (one DEBUG line).
void remove(DeviceContext* context, const std::function<void(DeviceContext*)>& steps);
/// Cuts the logic's function requests from the context's dispatcher and stops what it runs,
/// at once; nothing without a dispatcher. It logs nothing and lets a throw of the stop through:
/// the removal logs its lines (above) and goes on.
void stopFunctions(DeviceContext* context);
/// The unplug toast.
void showUnplugToast();

} // namespace DeviceRemoval
