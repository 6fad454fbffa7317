#pragma once

#include "device/IDeviceListener.h"

namespace testsupport {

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
