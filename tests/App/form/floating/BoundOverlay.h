#pragma once

#include "device/DeviceContext.h"
#include "device/pointer/common/PointerSetting.h"
#include "form/floating/FullScreenWidget.h"

#include <memory>

/// An overlay bound to a pointer device with a fresh record, for the overlay fixtures.
struct BoundOverlay {
    BoundOverlay() {
        context->setting = &setting;
        overlay->setContext(context.get());
    }
    PointerSetting setting;
    std::unique_ptr<DeviceContext> context = std::make_unique<DeviceContext>();
    std::unique_ptr<FullScreenWidget> overlay = std::make_unique<FullScreenWidget>();
};
