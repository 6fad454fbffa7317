#pragma once

#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/DeviceIdentification.h"
#include "device/ProductInfo.h"
#include "logic/businessLogic/cefProxy/Handle_App.h"
#include "logic/businessLogic/cefProxy/Handle_Device.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "support/LogCapture.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace devicequerytest {

/// Writes a PNG of the size, filled with one colour.
inline bool writePng(const QString& path, int width, int height,
                     const QColor& colour = QColor(10, 120, 200)) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image.save(path, "PNG");
}

/// The Base64 text decoded back into a picture.
inline QImage decoded(const QString& base64) {
    return QImage::fromData(QByteArray::fromBase64(base64.toLatin1()), "PNG");
}

/// A device context as matching leaves it: hardware record, product record (the fixture's),
/// identification entry.
struct TestDevice {
    std::unique_ptr<DeviceContext> context = std::make_unique<DeviceContext>();
    DeviceIdentification ident;

    explicit TestDevice(ProductInfo* product) {
        context->device = new DeviceHardwareInfo;
        context->device->key = QStringLiteral("test-device");
        context->device->setSerial(QStringLiteral("SN-0042"));
        context->device->setModelCode(3001);
        context->device->vendorId = 1133;
        context->device->productId = 186;
        context->product = product;
        context->productInfo = product;
        ident.name = QStringLiteral("ident");
        ident.model = 3001;
        ident.vid = 1133;
        ident.pid = 186;
        ident.uuid = QStringLiteral("uuid-1");
        context->deviceIdent = &ident;
    }
    DeviceContext* get() const { return context.get(); }
};

} // namespace devicequerytest

/// The registry as the program has it (application and device queries), a product folder in a
/// temporary directory and, on request, a current test device.
class DeviceQueryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::LogCapture::instance();
        IDistributor::instance().clear();
        m_app = std::make_unique<Handle_App>();
        m_device = std::make_unique<Handle_Device>();
        Handle_Device::registerCloudProductQuery();
        ASSERT_TRUE(m_folder.isValid());
        product.folder = m_folder.path();
        testsupport::LogCapture::instance().clear();
    }
    void TearDown() override {
        RunEnv::setCurrentDevice(nullptr);
        m_testDevice.reset();
        IDistributor::instance().clear();
    }

    /// Makes a test device of the fixture's product current.
    DeviceContext* useDevice() {
        m_testDevice = std::make_unique<devicequerytest::TestDevice>(&product);
        RunEnv::setCurrentDevice(m_testDevice->get());
        return m_testDevice->get();
    }
    devicequerytest::TestDevice& testDevice() { return *m_testDevice; }

    QString folder() const { return m_folder.path(); }
    QString pathOf(const QString& name) const { return m_folder.path() + QLatin1Char('/') + name; }

    /// Runs a query through the registry as the bridge would. A null map stands for none.
    static RestfulResult call(const QString& name, const QMap<QString, QVariant>* params) {
        IDistributor::EntryPtr entry = IDistributor::instance().find(1, name);
        if (!entry)
            return RestfulResult(QStringLiteral("missing ") + name);
        if (!params)
            return entry->handler(nullptr, nullptr);
        QMap<QString, QVariant> copy = *params;
        return entry->handler(nullptr, &copy);
    }
    static RestfulResult call(const QString& name, const QMap<QString, QVariant>& params = {}) {
        return call(name, &params);
    }

    /// The data text parsed as the page would.
    static QJsonObject dataObject(const RestfulResult& result) {
        return QJsonDocument::fromJson(result.data.toUtf8()).object();
    }

    ProductInfo product;

private:
    QTemporaryDir m_folder;
    std::unique_ptr<Handle_App> m_app;
    std::unique_ptr<Handle_Device> m_device;
    std::unique_ptr<devicequerytest::TestDevice> m_testDevice;
};
