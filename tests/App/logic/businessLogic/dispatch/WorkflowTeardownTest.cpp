#include "DispatchFixture.h"

#include "logic/businessLogic/AudioRecordBL.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/businessLogic/workflow/device/v1/AudioFile.h"

#include <QPointer>
#include <QTimer>

namespace {

using namespace dispatchtest;

class WorkflowTeardownTest : public DispatchFixture {
protected:
    /// Lets every timer due within `ms` run.
    static void runTimers(int ms) {
        bool passed = false;
        QTimer::singleShot(ms, [&passed] { passed = true; });
        ASSERT_TRUE(testsupport::waitUntil([&passed] { return passed; }, ms + 10000));
    }
};

TEST_F(WorkflowTeardownTest, ADeviceRemovedDuringTheDelayedStopLeavesNoTimerBehind) {
    StandInWindow window;
    for (int removeAfterFirstStage = 0; removeAfterFirstStage < 2; ++removeAfterFirstStage) {
        SCOPED_TRACE(removeAfterFirstStage ? "between the stages" : "before the first stage");
        auto device = std::make_unique<Device>();
        QPointer<FunctionImpl> dispatcher = new FunctionImpl(&window, device->context);
        dispatcher->invokeFunction(HM_Typing, Flag_On, QStringLiteral("Start Typing"));
        lastEngine()->replay(QStringLiteral("hello"), true);
        dispatcher->invokeFunction(HM_Typing, Flag_Off, QStringLiteral("Stop Typing"));
        if (removeAfterFirstStage) {
            ASSERT_TRUE(testsupport::waitUntil(
                [&dispatcher] { return dispatcher->workFlow()->state() == 2; }));
        }
        // What the removal handlers do: stop everything, then the context goes.
        dispatcher->stopFunctions();
        DeviceContext* context = device->context;
        device->context = nullptr;
        context->setting = nullptr;
        context->productInfo = nullptr;
        context->deviceIdent = nullptr;
        RunEnv::retireContext(context);
        ASSERT_TRUE(testsupport::waitUntil([&dispatcher] { return dispatcher.isNull(); }));
        runTimers(1200);
    }
}

TEST_F(WorkflowTeardownTest, ASaveReplyAfterTheRecordingLogicWentIsDropped) {
    logIn();
    bool hold = true;
    http.server.setHandler([&hold](const testhttp::RecordedRequest& request) {
        if (request.method == "PUT")
            return testhttp::ScriptedReply::text("");
        testhttp::ScriptedReply reply =
            testhttp::ScriptedReply::text(testhttp::HttpFixture::envelope("0"));
        const QByteArray body = reply.parts.join();
        reply.parts = {body.left(5), body.mid(5)};
        reply.holdParts = hold;
        return reply;
    });
    Device device;
    auto* bl = new AudioRecordBL;
    bl->setContext(device.context);
    bl->connectSources();
    bl->start(QStringLiteral("temp"), true, true, false);
    const QByteArray pcm = loudPcm(40000);
    device.audio->file()->writeData(pcm.constData(), pcm.size());
    int done = 0;
    bl->stop([&done](QString) { ++done; });
    ASSERT_TRUE(http.waitForRequests(2, 10000));
    delete bl;
    http.server.sendNextPart();
    runTimers(300);
    EXPECT_EQ(done, 0) << "nothing reports for a gone recording";
}

} // namespace
