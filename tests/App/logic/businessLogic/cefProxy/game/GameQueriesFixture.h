#pragma once

#include "support/FakeHidBackend.h"
#include "support/HidTestSupport.h"
#include "support/LogCapture.h"

#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "device/mouse/common/MouseSetting.h"
#include "logic/businessLogic/cefProxy/Handle_Game.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/monitor/GameDevListener.h"
#include "logic/common/HidHelper.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace gametest {

constexpr int kVid = 0x2345;
constexpr int kPid = 0x6789;
const std::string kPath = "/dev/hidraw-game";

using Bytes = std::map<int, int>;

/// A 64-byte settings report as the mouse sends it; byte 3 gives the length the write echoes.
inline QByteArray settingsReport(const Bytes& bytes) {
    QByteArray report(64, '\0');
    report[2] = 0x01;
    report[3] = 0x3C;
    for (const auto& [index, value] : bytes)
        report[index] = char(value);
    return report;
}

} // namespace gametest

/// The gaming-mouse queries over a real `GameDevListener` on the scripted HID backend: the
/// mouse is the current device, with a mouse settings record and a product record.
class GameQueriesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::LogCapture::instance();
        hidtest::clearRunEnv();
        IDistributor::instance().clear();
        m_handler = std::make_unique<Handle_Game>();
        backend = std::make_unique<hidtest::FakeHidBackend>();
        backend->addEntry({gametest::kPath, gametest::kVid, gametest::kPid, L"Acme", L"Mouse", L"",
                           0xFF00, 1, 0, 0});
        auto* ctx = new DeviceContext;
        ctx->device = HidHelper::instance().openByIds(gametest::kVid, gametest::kPid, -1, -1, -1);
        ASSERT_NE(ctx->device, nullptr);
        listener = new GameDevListener(ctx);
        ctx->listener = listener;
        ctx->setting = &setting;
        ctx->product = &product;
        ctx->productInfo = &product;
        context.reset(ctx);
        RunEnv::setCurrentDevice(ctx);
    }
    void TearDown() override {
        RunEnv::setCurrentDevice(nullptr);
        if (context)
            context->setting = nullptr;
        context.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        hidtest::clearRunEnv();
        IDistributor::instance().clear();
    }

    void feed(const gametest::Bytes& bytes) {
        listener->parseSettings(gametest::settingsReport(bytes));
    }

    /// Runs a query through the registry as the bridge would; a null map stands for none.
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
    static QJsonObject dataObject(const RestfulResult& result) {
        return QJsonDocument::fromJson(result.data.toUtf8()).object();
    }

    int writeCount() const { return backend->writes(gametest::kPath).size(); }
    /// Byte k (k from 6) of the settings report as the last write carries it.
    int written(int k) const {
        const QList<QByteArray> all = backend->writes(gametest::kPath);
        return all.isEmpty() ? -1 : uchar(all.last().at(k - 1));
    }

    std::unique_ptr<hidtest::FakeHidBackend> backend;
    std::unique_ptr<DeviceContext> context;
    GameDevListener* listener = nullptr;
    MouseSetting setting;
    ProductInfo product;

private:
    std::unique_ptr<Handle_Game> m_handler;
};
