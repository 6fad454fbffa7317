// The device pages' steps that need no window: the backend's privacy reply and the lookup of a
// device by key for replies that may outlive it.
#include "form/DevicePages.h"

#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "support/LogCapture.h"

#include <QMutexLocker>

#include <gtest/gtest.h>

namespace {

using testsupport::LogCapture;

TEST(DevicePagesTest, APrivacyReplyGivesItsStateOnlyWithASuccessCodeAndANumber) {
    EXPECT_EQ(DevicePages::privacyState(QStringLiteral(R"({"resp_code":0,"datas":1})")), 1);
    EXPECT_EQ(DevicePages::privacyState(QStringLiteral(R"({"resp_code":"0","datas":" 0 "})")), 0);
    LogCapture::instance().clear();
    EXPECT_FALSE(DevicePages::privacyState(QStringLiteral("[1]")));
    EXPECT_EQ(
        LogCapture::instance()
            .matching(QStringLiteral("privacy reply: not a JSON object"), QsLogging::WarnLevel)
            .size(),
        1);
    EXPECT_FALSE(DevicePages::privacyState(QStringLiteral(R"({"resp_code":1,"datas":1})")));
    EXPECT_FALSE(DevicePages::privacyState(QStringLiteral(R"({"resp_code":0.5,"datas":1})")));
    EXPECT_EQ(LogCapture::instance()
                  .matching(QStringLiteral("privacy reply: no success code"), QsLogging::DebugLevel)
                  .size(),
              2);
    EXPECT_FALSE(DevicePages::privacyState(QStringLiteral(R"({"resp_code":0,"datas":"yes"})")));
    EXPECT_EQ(LogCapture::instance()
                  .matching(QStringLiteral("the state is no number; nothing stored"),
                            QsLogging::WarnLevel)
                  .size(),
              1);
}

TEST(DevicePagesTest, AKeyFindsTheDeviceOnlyWhileItIsRegistered) {
    auto* context = new DeviceContext;
    context->device = new DeviceHardwareInfo;
    context->device->key = QStringLiteral("hid-pages");
    {
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.insert(context->device->key, context);
    }
    EXPECT_EQ(DevicePages::contextByKey(QStringLiteral("hid-pages"), "test"), context);
    LogCapture::instance().clear();
    EXPECT_EQ(DevicePages::contextByKey(QString(), "empty key"), nullptr);
    EXPECT_EQ(DevicePages::contextByKey(QStringLiteral("hid-other"), "late reply"), nullptr);
    EXPECT_EQ(LogCapture::instance()
                  .matching(QStringLiteral("late reply: the device hid-other is gone"),
                            QsLogging::DebugLevel)
                  .size(),
              1);
    RunEnv::retireContext(context);
}

} // namespace
