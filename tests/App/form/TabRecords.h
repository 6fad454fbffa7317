#pragma once

#include "device/DeviceContext.h"
#include "device/DeviceTab.h"
#include "device/IDeviceLogic.h"
#include "device/ProductInfo.h"
#include "device/mouse/common/MouseSetting.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "support/DeviceDoubles.h"

namespace tabtest {

using testsupport::LogicRecorder;

/// A device tab record with the text, address and id.
inline DeviceTab tab(const QString& name, const QString& url, const QString& tabId = QString()) {
    DeviceTab t;
    t.tabName = name;
    t.url = url;
    t.tabId = tabId;
    return t;
}

/// Makes the context a mouse of model 7 named "Vela Mouse", over the product and setting the
/// test keeps; its tabs are the test's to give.
inline void makeMouse(DeviceContext& context, ProductInfo& product, MouseSetting& setting) {
    context.device = new DeviceHardwareInfo;
    context.device->setModelCode(7);
    context.productInfo = &product;
    context.setting = &setting;
    context.logic = new LogicRecorder(&context);
    product.displayName = "Vela Mouse";
}

} // namespace tabtest
