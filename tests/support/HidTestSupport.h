#pragma once

#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"
#include "device/ProductInfo.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "support/DeviceDoubles.h"

#include <QByteArray>
#include <QList>
#include <QMutexLocker>
#include <QString>

#include <hidapi.h>

#include <atomic>
#include <stdexcept>
#include <utility>
#include <vector>

namespace hidtest {

/// A logic recorder as the listeners' tests read it: it keeps each report and key to itself and
/// consumes a key only where `resolveConsumes` is set.
inline testsupport::LogicRecorder* newRecordingLogic(DeviceContext* context,
                                                     bool resolveConsumes = false) {
    auto* logic = new testsupport::LogicRecorder(context);
    logic->answer(QStringLiteral("handleData"), false);
    logic->answer(QStringLiteral("resolveKey"), resolveConsumes);
    for (const char* handler : {"handleShortcut", "handleKeyValue", "handleCombineKey"})
        logic->answer(QString::fromLatin1(handler), false);
    return logic;
}

/// The one test factory of a test program, with what the tests script: it accepts the HID ids
/// it is given, matches a product when told to, and gives matched devices a recording logic.
struct TestFactory {
    static TestFactory& instance() {
        static TestFactory test;
        return test;
    }
    TestFactory() {
        factory.identifying = [this](const hid_device_info* entry) {
            if (throwOnMatch)
                throw std::runtime_error("match failed");
            for (const auto& ids : accepted) {
                if (entry && entry->vendor_id == ids.first && entry->product_id == ids.second)
                    return true;
            }
            return false;
        };
        // Matches without a model code only when `matchWithoutModel` is set, else once the
        // device has identified itself.
        factory.matching = [this](DeviceContext* context) {
            if (!matching)
                return false;
            if (!matchWithoutModel &&
                context->device->modelCode() == DeviceHardwareInfo::NoModelRead)
                return false;
            context->product = &product;
            context->productInfo = &product;
            return true;
        };
        factory.makeLogic = [](DeviceContext* context) { return newRecordingLogic(context); };
    }

    void reset() {
        accepted.clear();
        matching = true;
        matchWithoutModel = true;
        product = ProductInfo();
        factory.clear();
        throwOnMatch = false;
    }
    int listenersCreated() const { return factory.count(QStringLiteral("createListener")); }
    /// Counted on the listener threads that identify devices; tests wait on it rather than
    /// read a context's logic while a listener may set it.
    int devicesCreated() const { return factory.count(QStringLiteral("createDevice")); }

    testsupport::FactoryRecorder factory{QStringLiteral("Test Factory")};
    std::vector<std::pair<int, int>> accepted;
    std::atomic<bool> matching{true};
    std::atomic<bool> matchWithoutModel{true};
    /// Makes the next scans fail inside the factory, as a broken product record would.
    std::atomic<bool> throwOnMatch{false};
    ProductInfo product;
};

inline testsupport::LogicRecorder* logicOf(DeviceContext* context) {
    return static_cast<testsupport::LogicRecorder*>(context->logic);
}

inline void clearRunEnv() {
    QMutexLocker lock(&RunEnv::deviceLock());
    RunEnv::deviceListeners.clear();
    RunEnv::deviceContexts.clear();
    RunEnv::deviceMessages.clear();
}

} // namespace hidtest
