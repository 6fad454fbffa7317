#pragma once

// Devices registered in the run environment as a monitor would register them: a product with
// one device tab, a hardware record, a logic and a listener each. The device page tests, with
// the main window and over a stand-in of it, make their devices here.

#include "RunEnv.h"
#include "device/ContextRegistry.h"
#include "device/DeviceContext.h"
#include "device/DeviceIdentification.h"
#include "device/ProductInfo.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "support/DeviceDoubles.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include <memory>
#include <vector>

namespace pagetest {

/// Counts its own deletion, so a test sees a context deleted exactly once.
class CountedContext : public DeviceContext {
public:
    explicit CountedContext(int* deletions) : m_deletions(deletions) {}
    ~CountedContext() override {
        if (m_deletions)
            ++*m_deletions;
    }

private:
    int* m_deletions;
};

/// The devices a test made, and their retirement when it ends.
class RegisteredDevices {
public:
    /// A registered device of the model with one device tab in its product.
    DeviceContext* add(const QString& key, int model, bool enablePrivate = false) {
        products.push_back(std::make_unique<ProductInfo>());
        ProductInfo* product = products.back().get();
        product->displayName = QStringLiteral("Product ") + key;
        product->enablePrivate = enablePrivate;
        DeviceTab tab;
        tab.tabName = QStringLiteral("device");
        tab.url = QStringLiteral("./device/index.html");
        product->tabs.push_back(tab);

        idents.push_back(std::make_unique<DeviceIdentification>());
        idents.back()->model = model;
        auto* context = new CountedContext(&deletions);
        context->deviceIdent = idents.back().get();
        context->product = product;
        context->productInfo = product;
        context->device = new DeviceHardwareInfo;
        context->device->key = key;
        context->device->serialNumber = QStringLiteral("SN-") + key;
        context->device->setModelCode(model);
        context->logic = new testsupport::LogicRecorder(context);
        auto* listener = new testsupport::ListenerRecorder(context);
        context->listener = listener;
        {
            QMutexLocker lock(&RunEnv::deviceLock());
            RunEnv::deviceContexts.insert(key, context);
            RunEnv::deviceListeners.insert(key, listener);
            RunEnv::deviceMessages.insert(key, {});
        }
        made.push_back(context);
        return context;
    }

    /// Retires every device still there and empties the run environment's registries.
    void retireAll() {
        for (DeviceContext* context : made) {
            if (ContextRegistry::pin(context))
                RunEnv::retireContext(context);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        {
            QMutexLocker lock(&RunEnv::deviceLock());
            RunEnv::deviceContexts.clear();
            RunEnv::deviceListeners.clear();
            RunEnv::deviceMessages.clear();
        }
        RunEnv::setCurrentDevice(nullptr);
    }

    std::vector<std::unique_ptr<ProductInfo>> products;
    std::vector<std::unique_ptr<DeviceIdentification>> idents;
    std::vector<DeviceContext*> made;
    int deletions = 0;
};

} // namespace pagetest
