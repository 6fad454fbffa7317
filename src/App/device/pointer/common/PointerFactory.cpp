/*
 * Registers the kind "pointer" and builds each device's logic as a PointerDevice; createDevice
 * passes 0, the number PointerSetting::settingKind returns.
 */
#include "device/pointer/common/PointerFactory.h"

#include "device/pointer/common/Pointer.h"

PointerFactory::PointerFactory() = default;

PointerFactory::~PointerFactory() = default;

void PointerFactory::initialize() {
    init(QStringLiteral("pointer"));
}

QString PointerFactory::name() {
    return QStringLiteral("Pointer Factory");
}

void PointerFactory::createDevice(DeviceContext* context) {
    setUpDevice(context, 0, [](DeviceContext* c) { return new PointerDevice(c); });
}
