#pragma once

#include <functional>

class DeviceContext;

/// The steps every removal of a device shares, whichever handler removes it: the context is
/// pinned for the removal and retired after it, its running function stops at once and the
/// user is told the device is gone.
namespace DeviceRemoval {

/// The fatal line of a function stop that threw; the removal goes on.
extern const char* const StopFailed;

/// Runs `steps` on the context while it is pinned, then retires it. A removal is queued from
/// a listener thread: a context retired meanwhile is not touched (one DEBUG line).
void remove(DeviceContext* context, const std::function<void(DeviceContext*)>& steps);
/// Cuts the logic's function requests from the context's dispatcher and stops what it runs,
/// at once; nothing without a dispatcher.
void stopFunctions(DeviceContext* context);
/// The unplug toast.
void showUnplugToast();

} // namespace DeviceRemoval
