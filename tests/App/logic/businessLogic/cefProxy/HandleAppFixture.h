#pragma once

#include "RegistryFixture.h"

#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/IDeviceListener.h"
#include "device/ProductInfo.h"
#include "device/mouse/zorvikmouse/ZorvikMouseSetting.h"
#include "support/DeviceDoubles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QThread>

#include <memory>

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
        m_listener = std::make_unique<testsupport::ListenerRecorder>(m_context.get());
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
    testsupport::ListenerRecorder* listener() const { return m_listener.get(); }
    /// The swipe writes the listener was asked for, as "left=value" or "right=value".
    QStringList swings() const {
        QStringList out;
        for (const testsupport::DeviceCall& call : swingCalls())
            out << QStringLiteral("%1=%2")
                       .arg(call.handler == QStringLiteral("fingerLeftSwing") ? "left" : "right")
                       .arg(call.value);
        return out;
    }
    /// The thread each swipe write came on.
    QList<QThread*> swingThreads() const {
        QList<QThread*> out;
        for (const testsupport::DeviceCall& call : swingCalls())
            out << call.thread;
        return out;
    }

private:
    QList<testsupport::DeviceCall> swingCalls() const {
        QList<testsupport::DeviceCall> out;
        for (const testsupport::DeviceCall& call : m_listener->calls())
            if (call.handler == QStringLiteral("fingerLeftSwing") ||
                call.handler == QStringLiteral("fingerRightSwing"))
                out << call;
        return out;
    }

    std::unique_ptr<DeviceContext> m_context;
    std::unique_ptr<testsupport::ListenerRecorder> m_listener;
};
