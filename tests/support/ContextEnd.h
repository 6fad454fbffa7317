#pragma once

#include "LogCapture.h"
#include "TestSupport.h"

#include "RunEnv.h"
#include "device/ContextRegistry.h"
#include "device/DeviceContext.h"

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

/// For a fixture's tear-down, on the GUI thread: ends a case's device context the way the
/// program ends a device's, and runs the event loop until it is deleted. It is retired (out of
/// the run environment's maps, its listeners stopped) and deleted on the GUI thread when the
/// last pin goes, so a worker still reading it (the microphone set-up asking the logic for its
/// input) finishes first; what that worker calls may be restored after this returns. A pin
/// that outlives the suite's wait fails the case, and the context is then left to that pin.
/// The process-wide log recorder is attached, so a context deleted with pins held fails the
/// case that deleted it.
inline void endContext(DeviceContext* context) {
    LogCapture::install();
    if (!context)
        return;
    const quint64 life = ContextRegistry::lifeOf(context);
    RunEnv::retireContext(context);
    const bool gone = waitUntil([&] { return ContextRegistry::lifeOf(context) != life; });
    EXPECT_TRUE(gone) << ContextRegistry::pinCount(context)
                      << " pin(s) still hold the device context at the end of the case";
}

/// The same for a context the fixture owns.
inline void endContext(std::unique_ptr<DeviceContext>& context) {
    endContext(context.release());
}

} // namespace testsupport
