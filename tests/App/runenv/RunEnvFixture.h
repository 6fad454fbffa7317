/*
 * Shared helpers for the RunEnv tests. FakeDevice builds a device context with its own hardware
 * record and product, can mark itself active, and registers in RunEnv's device maps under the
 * device lock. resetRunEnv empties those maps and the global device, area and location fields. A
 * FakeDevice may be registered or set as currentDevice only while it lives, which is why the tests
 * call resetRunEnv in TearDown.
 */
#pragma once

#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "logic/common/DeviceHardwareInfo.h"

#include <QMutexLocker>

#include <memory>

namespace runenvtest {

/// A connected device as the run environment sees it: context, hardware record and product.
struct FakeDevice {
    // context.productInfo points at this object's own product member, so a copy would still point
    // at the first object's product.
    explicit FakeDevice(const QString& key, int kind = 0) {
        context.device = new DeviceHardwareInfo;
        context.device->key = key;
        context.device->serialNumber = QStringLiteral("SN-") + key;
        context.device->model = 42;
        context.deviceType = kind;
        context.productInfo = &product;
        product.name = QStringLiteral("P52");
        product.displayName = QStringLiteral("Pointer 52");
    }
    void setActive(bool on) {
        context.messageType = HM_Typing;
        // Active means typing messages with the on flag set; inactive clears every flag.
        context.flags = on ? PelorinFunctionFlags(Flag_On) : PelorinFunctionFlags();
    }
    void registerIn() {
        // Both maps are filled under the device lock, keyed by the hardware key. The empty message
        // list lets addDeviceMessage accept messages for this device.
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.insert(context.device->key, &context);
        RunEnv::deviceMessages.insert(context.device->key, {});
    }

    ProductInfo product;
    DeviceContext context;
};

/// Leaves the run environment as the program starts it.
inline void resetRunEnv() {
    QMutexLocker lock(&RunEnv::deviceLock());
    RunEnv::deviceContexts.clear();
    RunEnv::deviceMessages.clear();
    RunEnv::deviceListeners.clear();
    RunEnv::currentDevice = nullptr;
    RunEnv::deviceView = nullptr;
    RunEnv::area = 0;
    RunEnv::location.clear();
    RunEnv::ip.clear();
}

} // namespace runenvtest
