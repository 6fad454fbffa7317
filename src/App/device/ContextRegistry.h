#pragma once

#include "device/ContextPin.h"

#include <QtGlobal>

/// The record of which device contexts live, how many pins each has and which are retired;
/// contexts enrol themselves when made and withdraw when deleted. Used through `RunEnv`, but
/// for the life marks, which a holder of a bare pointer takes from here.
class ContextRegistry {
public:
    ContextRegistry() = delete;

    static void enrol(const DeviceContext* context);
    static void withdraw(const DeviceContext* context);
    /// A pin on a living context that is not retired; else an empty pin. Never reads the
    /// context, so a pointer to a deleted one is safe to ask about.
    static ContextPin pin(DeviceContext* context);
    /// Which life of a context this is: a context made later at the same address has another
    /// mark. 0 for an unknown context.
    static quint64 lifeOf(const DeviceContext* context);
    /// As `pin`, and only while the address still holds the context of that life.
    static ContextPin pin(DeviceContext* context, quint64 life);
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
