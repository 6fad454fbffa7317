/*
 * Registers the kind "zorvikmouse" and builds each device's logic as a ZorvikMouseDevice;
 * createDevice passes 1, the number ZorvikMouseSetting::settingKind returns.
 */
#include "device/mouse/zorvikmouse/ZorvikMouseFactory.h"

#include "device/mouse/zorvikmouse/ZorvikMouse.h"

ZorvikMouseFactory::ZorvikMouseFactory() = default;

ZorvikMouseFactory::~ZorvikMouseFactory() = default;

void ZorvikMouseFactory::initialize() {
    init(QStringLiteral("zorvikmouse"));
}

QString ZorvikMouseFactory::name() {
    return QStringLiteral("Zorvik Mouse Factory");
}

void ZorvikMouseFactory::createDevice(DeviceContext* context) {
    setUpDevice(context, 1, [](DeviceContext* c) { return new ZorvikMouseDevice(c); });
}
