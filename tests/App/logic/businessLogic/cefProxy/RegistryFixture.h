#pragma once

#include "logic/businessLogic/cefProxy/Handle_App.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

/// Each case starts from the registry as the program has it: the application queries only.
class RegistryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::LogCapture::instance();
        IDistributor::instance().clear();
        m_handler = std::make_unique<Handle_App>();
        testsupport::LogCapture::instance().clear();
    }
    void TearDown() override { IDistributor::instance().clear(); }

    static IDistributor& registry() { return IDistributor::instance(); }

    /// A handler answering success with the given data text.
    static IDistributor::Handler answering(const QString& data) {
        return [data](QList<QVariant>*, QMap<QString, QVariant>*) {
            RestfulResult result(QStringLiteral("test"));
            result.success(QStringLiteral("成功获取"), data);
            return result;
        };
    }

private:
    std::unique_ptr<Handle_App> m_handler;
};
