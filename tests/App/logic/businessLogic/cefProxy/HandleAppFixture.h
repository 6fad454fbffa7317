#pragma once

#include "RegistryFixture.h"

#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/IDeviceListener.h"
#include "device/ProductInfo.h"
#include "device/mouse/zorvikmouse/ZorvikMouseSetting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QThread>

#include <memory>

/// A listener that sends nothing and records the swipe writes it is asked for, with the
/// thread each came on.
class RecordingListener : public IDeviceListener {
public:
    using IDeviceListener::IDeviceListener;
    void startListen() override {}
    void stopListen() override {}
    void fingerLeftSwing(int value) override { record(QStringLiteral("left"), value); }
    void fingerRightSwing(int value) override { record(QStringLiteral("right"), value); }

    QStringList calls;
    QList<QThread*> threads;

private:
    void record(const QString& side, int value) {
        calls << QStringLiteral("%1=%2").arg(side).arg(value);
        threads << QThread::currentThread();
    }
};

/// The registry of the program plus, on request, a current test device: a Zorvik mouse record,
/// a recording listener and a product record the case fills in.
class HandleAppFixture : public RegistryFixture {
protected:
    void TearDown() override {
        RunEnv::currentDevice = nullptr;
        if (m_context) {
            // The listener never ran; the record and product belong to the fixture.
            m_context->listener = nullptr;
            m_context->setting = nullptr;
            m_context->productInfo = nullptr;
        }
        m_context.reset();
        m_listener.reset();
        RegistryFixture::TearDown();
    }

    /// Makes the test device current; its type is 1 (mouse).
    DeviceContext* useDevice() {
        m_context = std::make_unique<DeviceContext>();
        m_context->deviceType = 1;
        m_context->productInfo = &product;
        m_context->setting = &setting;
        m_listener = std::make_unique<RecordingListener>(m_context.get());
        m_context->listener = m_listener.get();
        RunEnv::currentDevice = m_context.get();
        return m_context.get();
    }

    /// Runs a query through the registry as the bridge would, with query-string parameters.
    static RestfulResult call(const QString& name, const QMap<QString, QVariant>& params = {}) {
        IDistributor::EntryPtr entry = registry().find(1, name);
        if (!entry)
            return RestfulResult(QStringLiteral("missing ") + name);
        QMap<QString, QVariant> copy = params;
        return entry->handler(nullptr, &copy);
    }

    /// The JSON answer as the REST form sends it.
    static QJsonObject answer(const RestfulResult& result) {
        return QJsonDocument::fromJson(result.toJson(false).toUtf8()).object();
    }

    static QStringList values(const QJsonArray& list, const QString& member) {
        QStringList out;
        for (const QJsonValue& item : list)
            out << item.toObject().value(member).toVariant().toString();
        return out;
    }

    static AppConfig& config() { return Configurations::get()->appConfig; }

    ProductInfo product;
    ZorvikMouseSetting setting;
    RecordingListener* listener() const { return m_listener.get(); }

private:
    std::unique_ptr<DeviceContext> m_context;
    std::unique_ptr<RecordingListener> m_listener;
};
