/*
 * Builds Harlund pointer devices: a null context is ignored, and otherwise the shared set-up gets
 * the context's own device type and a maker of the device logic.
 */
#include "device/pointer/harlund/HarlundPointerFactory.h"

#include "device/DeviceContext.h"
#include "device/pointer/harlund/HarlundPointer.h"

HarlundPointerFactory::HarlundPointerFactory() = default;

HarlundPointerFactory::~HarlundPointerFactory() = default;

QString HarlundPointerFactory::name() {
    return QStringLiteral("Harlund Pointer Factory");
}

void HarlundPointerFactory::createDevice(DeviceContext* context) {
    if (!context)
        return;
    // The device type is passed back as the context already holds it.
    setUpDevice(
        context, context->deviceType, [](DeviceContext* c) { return new HarlundPointerDevice(c); },
        false);
}
