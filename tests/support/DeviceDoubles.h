#pragma once

#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"

namespace testsupport {

/// A device logic that only exists, with a key state of its own: a test's device needs one, and
/// a test checks what is alive when it goes.
class PlainLogic : public IDeviceLogic {
public:
    using IDeviceLogic::IDeviceLogic;
    KeyEventState* keyEventState() override { return &m_keyState; }
};

/// A device listener that reads and sends nothing: a test's device needs one to exist, and a
/// test emits the listener's signals by hand where it wants a report.
class SilentListener : public IDeviceListener {
public:
    explicit SilentListener(DeviceContext* context = nullptr, QObject* parent = nullptr)
        : IDeviceListener(context, parent) {}
    void startListen() override {}
    void stopListen() override {}
};

} // namespace testsupport
