/*
 * Registers the factory under the kind "mouse" and hands setUpDevice a creator that builds a
 * MouseDevice on the given context, together with 1.
 */
#include "device/mouse/common/MouseFactory.h"

#include "device/mouse/common/MouseDevice.h"

MouseFactory::MouseFactory() = default;

MouseFactory::~MouseFactory() = default;

void MouseFactory::initialize() {
    init(QStringLiteral("mouse"));
}

QString MouseFactory::name() {
    return QStringLiteral("Mouse Factory");
}

void MouseFactory::createDevice(DeviceContext* context) {
    setUpDevice(context, 1, [](DeviceContext* c) { return new MouseDevice(c); });
}
