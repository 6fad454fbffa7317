#pragma once

#include "DeviceTestSupport.h"
#include "device/DeviceServices.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>

#include <gtest/gtest.h>

namespace devicetest {

/// A 32-byte key report with the key at byte 5 and the battery at byte 3.
inline QByteArray keyReport(int key, int battery = 0) {
    QByteArray report(32, '\0');
    report[3] = char(battery);
    report[5] = char(key);
    return report;
}

inline void feed(IDeviceLogic& logic, const QByteArray& report) {
    logic.handleData(reinterpret_cast<const uchar*>(report.constData()), report.size());
}

/// Puts the device services back as they were when the test began.
class ServicesGuard {
public:
    ServicesGuard() : saved(DeviceServices::instance()) {}
    ~ServicesGuard() { DeviceServices::instance() = saved; }

private:
    DeviceServices saved;
};

/// A settable clock for the device services.
struct TestClock {
    qint64 now = 1'000'000;
    void install() {
        DeviceServices::instance().currentMSecs = [this] { return now; };
    }
};

inline void registerRequestTypes() {
    qRegisterMetaType<PelorinActionType>("PelorinActionType");
    qRegisterMetaType<PelorinFunctionFlags>("PelorinFunctionFlags");
    qRegisterMetaType<NotifyType>("NotifyType");
    DeiveStatus::registerMetaType();
}

} // namespace devicetest
