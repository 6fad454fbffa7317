#pragma once

#include "device/DeviceContext.h"
#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"
#include "device/ProductInfo.h"
#include "support/ContextEnd.h"
#include "support/DeviceDoubles.h"

#include <QStringList>

#include <memory>

namespace workflowtest {

using testsupport::ListenerRecorder;
using testsupport::LogicRecorder;

/// A context as a connected device has it: listener, logic, product record, running voice
/// typing as its last request.
struct Device {
    std::unique_ptr<DeviceContext> context = std::make_unique<DeviceContext>();
    ProductInfo product;
    ListenerRecorder* listener;
    LogicRecorder* logic;

    // The context goes as a removed device's does, once the microphone set-up's worker has let
    // it go; the product record lives until then.
    ~Device() { testsupport::endContext(context); }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    explicit Device(const QString& enableFunctions = QString()) {
        product.enableFunctions = enableFunctions;
        context->productInfo = &product;
        listener = new ListenerRecorder(context.get());
        context->listener = listener;
        logic = new LogicRecorder(context.get());
        context->logic = logic;
        context->messageType = HM_Typing;
    }

    /// The function requests the logic emitted, as "action/flags/text".
    QStringList requests() const { return logic->texts(QStringLiteral("invokeFunction")); }
};

} // namespace workflowtest
