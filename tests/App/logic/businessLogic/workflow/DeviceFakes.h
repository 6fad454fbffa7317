#pragma once

#include "device/DeviceContext.h"
#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"
#include "device/ProductInfo.h"
#include "support/DeviceDoubles.h"

#include <QStringList>

#include <memory>

namespace workflowtest {

using testsupport::SilentListener;

/// A logic that journals the function requests it emits.
class RequestLogic : public IDeviceLogic {
public:
    explicit RequestLogic(DeviceContext* context) : IDeviceLogic(context) {
        QObject::connect(
            this, &IDeviceLogic::invokeFunction,
            [this](PelorinActionType type, PelorinFunctionFlags flags, QString msg) {
                requests << QStringLiteral("%1/%2/%3").arg(int(type)).arg(int(flags)).arg(msg);
                if (onRequest)
                    onRequest();
            });
    }
    KeyEventState* keyEventState() override { return &m_keyState; }

    QStringList requests;
    std::function<void()> onRequest;
};

/// A context as a connected device has it: listener, logic, product record, running voice
/// typing as its last request.
struct Device {
    std::unique_ptr<DeviceContext> context = std::make_unique<DeviceContext>();
    ProductInfo product;
    SilentListener* listener;
    RequestLogic* logic;

    explicit Device(const QString& enableFunctions = QString()) {
        product.enableFunctions = enableFunctions;
        context->productInfo = &product;
        listener = new SilentListener(context.get());
        context->listener = listener;
        logic = new RequestLogic(context.get());
        context->logic = logic;
        context->messageType = HM_Typing;
    }
};

} // namespace workflowtest
