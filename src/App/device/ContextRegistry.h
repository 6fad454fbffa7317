#pragma once

#include "device/ContextPin.h"

/// The record of which device contexts live, how many pins each has and which are retired;
/// contexts enrol themselves when made and withdraw when deleted. Used through `RunEnv`.
class ContextRegistry {
public:
    ContextRegistry() = delete;

    static void enrol(const DeviceContext* context);
    static void withdraw(const DeviceContext* context);
    /// A pin on a living context that is not retired; else an empty pin. Never reads the
    /// context, so a pointer to a deleted one is safe to ask about.
    static ContextPin pin(DeviceContext* context);
    /// Marks the context retired; it is deleted on the GUI thread now when no pin is held,
    /// else when the last pin goes. False, and nothing done, for an unknown or retired one.
    static bool retire(DeviceContext* context);
    static bool isRetired(const DeviceContext* context);
    /// Living contexts and pins held, for diagnostics and tests.
    static int livingCount();
    static int pinCount(const DeviceContext* context);

private:
    friend class ContextPin;
    static void unpin(DeviceContext* context);
};
