#include "device/mouse/common/MouseFactory.h"

#include "config/DeviceConfigHelper.h"
#include "device/DeviceContext.h"
#include "device/DeviceIdentification.h"
#include "device/mouse/common/MouseDevice.h"
#include "logic/businessLogic/workflow/device/v1/HidAudioDevice.h"
#include "logic/common/DeviceHardwareInfo.h"

#include <QCoreApplication>
#include <QThread>

MouseFactory::MouseFactory() = default;

MouseFactory::~MouseFactory() = default;

void MouseFactory::initialize() {
    init(QStringLiteral("mouse"));
}

QString MouseFactory::name() {
    return QStringLiteral("Mouse Factory");
}

void MouseFactory::createDevice(DeviceContext* context) {
    if (!context)
        return;
    context->factory = this;
    context->deviceType = 1;

    auto* logic = new MouseDevice(context);
    // Made on the listener thread, which runs no event loop: queued calls and deleteLater of
    // the logic would never run there. Reports are still handled there.
    QThread* gui = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
    if (gui && logic->thread() != gui)
        logic->moveToThread(gui);
    context->logic = logic;

    const QString key = context->device ? context->device->key : QString();
    context->setting = DeviceConfigHelper::instance()->initDeviceSetting(key, logic);

    if (context->device) {
        const bool ble = context->deviceIdent && context->deviceIdent->isBluetooth();
        context->device->status.bleLink = ble ? 1 : -1;
        context->device->status.usbLink = ble ? -1 : 1;
    }

    auto* audio = new HidAudioDevice(context);
    if (gui && audio->thread() != gui)
        audio->moveToThread(gui);
    context->audioDevice = audio;
}
