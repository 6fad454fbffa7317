#pragma once

#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"
#include "device/ProductInfo.h"
#include "logic/common/DeviceHardwareInfo.h"

#include <QByteArray>
#include <QList>
#include <QMutexLocker>
#include <QString>

#include <hidapi.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace hidtest {

/// One call that reached the device logic.
struct LogicCall {
    QString handler;
    KeyEvent record;
    QByteArray data;
};

/// A device logic that records what the listeners hand it; calls arrive on listener threads.
class RecordingLogic : public IDeviceLogic {
public:
    using IDeviceLogic::IDeviceLogic;

    KeyEventState* keyEventState() override { return &m_keyState; }
    void handleData(const uchar* data, int length) override {
        add({QStringLiteral("handleData"), KeyEvent{},
             QByteArray(reinterpret_cast<const char*>(data), length)});
    }
    bool resolveKey(const KeyEvent& record) override {
        add({QStringLiteral("resolveKey"), record, {}});
        return resolveConsumes;
    }
    bool handleShortcut(const KeyEvent& record) override {
        add({QStringLiteral("handleShortcut"), record, {}});
        return false;
    }
    bool handleKeyValue(const KeyEvent& record) override {
        add({QStringLiteral("handleKeyValue"), record, {}});
        return false;
    }
    bool handleCombineKey(const KeyEvent& record) override {
        add({QStringLiteral("handleCombineKey"), record, {}});
        return false;
    }

    QList<LogicCall> calls() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    int count() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls.size();
    }

    bool resolveConsumes = false;

private:
    void add(LogicCall call) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.append(std::move(call));
    }
    mutable std::mutex m_mutex;
    QList<LogicCall> m_calls;
};

/// The one test factory of a test program: accepts the HID ids it is given, matches a product
/// when told to, and gives matched devices a recording logic.
class TestFactory : public IDeviceFactory {
public:
    static TestFactory& instance() {
        static TestFactory factory;
        return factory;
    }

    QString name() override { return QStringLiteral("Test Factory"); }

    bool matchIdentification(const hid_device_info* entry) override {
        if (throwOnMatch)
            throw std::runtime_error("match failed");
        for (const auto& ids : accepted) {
            if (entry && entry->vendor_id == ids.first && entry->product_id == ids.second)
                return true;
        }
        return false;
    }
    /// Matches without a model code only when `matchWithoutModel` is set, else once the device
    /// has identified itself.
    bool matchProduct(DeviceContext* context) override {
        if (!matching)
            return false;
        if (!matchWithoutModel && context->device->modelCode() == DeviceHardwareInfo::NoModelRead)
            return false;
        context->product = &product;
        context->productInfo = &product;
        return true;
    }
    IDeviceListener* createListener(DeviceContext* context) override {
        ++listenersCreated;
        return IDeviceFactory::createListener(context);
    }
    void createDevice(DeviceContext* context) override {
        context->factory = this;
        context->logic = new RecordingLogic(context);
        ++devicesCreated;
    }

    void reset() {
        accepted.clear();
        matching = true;
        matchWithoutModel = true;
        product = ProductInfo();
        listenersCreated = 0;
        devicesCreated = 0;
        throwOnMatch = false;
    }

    std::vector<std::pair<int, int>> accepted;
    std::atomic<bool> matching{true};
    std::atomic<bool> matchWithoutModel{true};
    /// Makes the next scans fail inside the factory, as a broken product record would.
    std::atomic<bool> throwOnMatch{false};
    ProductInfo product;
    std::atomic<int> listenersCreated{0};
    /// Counted on the listener threads that identify devices; tests wait on it rather than
    /// read a context's logic while a listener may set it.
    std::atomic<int> devicesCreated{0};
};

inline RecordingLogic* logicOf(DeviceContext* context) {
    return static_cast<RecordingLogic*>(context->logic);
}

inline void clearRunEnv() {
    QMutexLocker lock(&RunEnv::deviceLock());
    RunEnv::deviceListeners.clear();
    RunEnv::deviceContexts.clear();
    RunEnv::deviceMessages.clear();
}

} // namespace hidtest
