/*
 * Tests that tearing a dispatcher down in the middle of a workflow leaves nothing behind: no timer
 * firing into a deleted dispatcher, no lost or doubled save, and no reply reported to a deleted
 * recorder. Each case builds a Device and a FunctionImpl on it and drives a workflow through
 * invokeFunction with the fixture's scripted engine. It then either removes the device as the
 * removal handlers do or deletes the dispatcher alone. runTimers lets any pending delayed stop
 * come due, and the saves recorded by the fixture's server show whether each recording or meeting
 * was saved exactly once.
 */
#include "DispatchFixture.h"

#include "logic/businessLogic/AudioRecordBL.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/SaveThread.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/businessLogic/workflow/chating/ChatImp.h"
#include "logic/businessLogic/workflow/device/IRecordDevice.h"
#include "logic/businessLogic/workflow/device/RecordDeviceAdapter.h"
#include "logic/businessLogic/workflow/device/v1/AudioFile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

namespace {

using namespace dispatchtest;

class WorkflowTeardownTest : public DispatchFixture {
protected:
    /// Lets every timer due within `ms` run.
    static void runTimers(int ms) {
        // A single shot due at ms comes after any timer that is due earlier, so once it has fired
        // those have run too. The wait allows ten seconds of slack beyond ms.
        bool passed = false;
        QTimer::singleShot(ms, [&passed] { passed = true; });
        ASSERT_TRUE(testsupport::waitUntil([&passed] { return passed; }, ms + 10000));
    }
    /// What the removal handlers do: end everything, then the context goes (and the
    /// dispatcher with it).
    static void removeDevice(FunctionImpl* dispatcher, Device& device) {
        // The workflow is stopped at once, before the context and the dispatcher that goes with it
        // are retired.
        dispatcher->stopNow();
        DeviceContext* context = device.context;
        device.context = nullptr;
        // device.context is cleared so the Device no longer refers to the retired context, and the
        // context's pointers are cleared so it no longer reaches the objects the Device still
        // holds.
        context->setting = nullptr;
        context->productInfo = nullptr;
        context->deviceIdent = nullptr;
        // Retiring the context takes the dispatcher with it; the tests see that through their
        // QPointer.
        RunEnv::retireContext(context);
    }
};

TEST_F(WorkflowTeardownTest, ADeviceRemovedDuringTheDelayedStopLeavesNoTimerBehind) {
    testsupport::MainWindowCalls window{typingWindowSlots()};
    enum When { BeforeTheFirstStage, BetweenTheStages, WhileRecording };
    const struct {
        const char* name;
        When when;
    } cases[] = {
        {"typing, before the first stage", BeforeTheFirstStage},
        {"typing, between the stages", BetweenTheStages},
        {"a recording still running", WhileRecording},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh Device, with rawdata set as for a device that sends its own
        // audio.
        auto device = std::make_unique<Device>();
        device->ident.rawdata = true;
        // A QPointer is used because the removal, not the test, deletes the dispatcher, and the
        // test must see when that has happened.
        QPointer<FunctionImpl> dispatcher = new FunctionImpl(&window, device->context);
        // Saves recorded by earlier cases are counted first, so each case checks only its own.
        const int before = int(saves().size());
        if (c.when == WhileRecording) {
            dispatcher->invokeFunction(HM_Record, Flag_On, QStringLiteral("Start Record"));
            ASSERT_EQ(dispatcher->workFlow()->state(), 0);
            lastEngine()->replay(QStringLiteral("hello"), true);
            // What the device's audio packets would have left in the capture source.
            ASSERT_NE(dispatcher->recordDevice()->current(), nullptr);
            // 40000 bytes of loud PCM go straight into the current capture source's recording, so
            // the recording has audio to save.
            dispatcher->recordDevice()->current()->recording()->append(loudPcm(40000));
        } else {
            dispatcher->invokeFunction(HM_Typing, Flag_On, QStringLiteral("Start Typing"));
            lastEngine()->replay(QStringLiteral("hello"), true);
            dispatcher->invokeFunction(HM_Typing, Flag_Off, QStringLiteral("Stop Typing"));
        }
        // Waiting for state 2 puts the removal after the delayed stop's first stage but before its
        // second.
        if (c.when == BetweenTheStages) {
            ASSERT_TRUE(testsupport::waitUntil(
                [&dispatcher] { return dispatcher->workFlow()->state() == 2; }));
        }
        // The engine pointer is read before the removal, because the event loop deletes the engine
        // some time after the dispatcher.
        ScriptedEngine* engine = lastEngine();
        removeDevice(dispatcher, *device);
        // The engine goes later than the dispatcher (it is deleted from the event loop).
        EXPECT_EQ(engine->stops, 1) << "the engine was stopped";
        // The deletion is confirmed before the timers run, so any timer left behind would fire
        // into a deleted dispatcher.
        ASSERT_TRUE(testsupport::waitUntil([&dispatcher] { return dispatcher.isNull(); }));
        // Lets every stage the delayed stop scheduled before the removal come due.
        runTimers(1200);
        if (c.when == WhileRecording) {
            ASSERT_TRUE(
                testsupport::waitUntil([&] { return int(saves().size()) == before + 1; }, 10000))
                << "the recording was saved as its own stop saves it";
            EXPECT_TRUE(saves().last().path().endsWith("editiorSaveRecord"));
        } else {
            // Typing that is ended by a removal saves nothing.
            EXPECT_EQ(int(saves().size()), before);
        }
    }
}

TEST_F(WorkflowTeardownTest, AMeetingIsSavedWhenItsDispatcherGoes) {
    testsupport::MainWindowCalls window{typingWindowSlots()};
    const struct {
        const char* name;
        bool removal;  // what the removal handlers do, else the dispatcher is deleted alone
        bool offFirst; // the off-request came a moment before
    } cases[] = {
        {"removal of a device in a meeting", true, false},
        {"removal within the stop's delay", true, true},
        {"the dispatcher deleted in a meeting", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = std::make_unique<Device>();
        device->ident.rawdata = true;
        QPointer<FunctionImpl> dispatcher = new FunctionImpl(&window, device->context);
        const int before = int(saves().size());
        // Chat starts a meeting; state 0 and a current capture source must both exist before audio
        // is added.
        dispatcher->invokeFunction(HM_Chat, Flag_On, QStringLiteral("Start Chat"));
        ASSERT_EQ(dispatcher->workFlow()->state(), 0);
        ASSERT_NE(dispatcher->recordDevice()->current(), nullptr);
        // 64000 bytes are two seconds of audio, which the save later posts as duration "2".
        dispatcher->recordDevice()->current()->recording()->append(
            loudPcm(2 * 32000)); // two seconds
        lastEngine()->replay(QStringLiteral("hello"), true);
        // One chat entry from the replayed "hello" means the meeting has content to save.
        ASSERT_TRUE(testsupport::waitUntil([&dispatcher] {
            return dispatcher->speakerFunc()->recordChat()->getChatList().size() == 1;
        }));
        // Here the off-request comes first, so the removal lands inside the stop's delay.
        if (c.offFirst)
            dispatcher->invokeFunction(HM_Chat, Flag_Off, QStringLiteral("Stop Chat"));
        if (c.removal) {
            removeDevice(dispatcher, *device);
            ASSERT_TRUE(testsupport::waitUntil([&dispatcher] { return dispatcher.isNull(); }));
        } else {
            // Only the dispatcher is deleted; the context stays alive.
            delete dispatcher.data();
        }
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return int(saves().size()) == before + 1; }, 10000))
            << "the meeting was saved";
        const QJsonObject posted = QJsonDocument::fromJson(saves().last().body).object();
        EXPECT_TRUE(saves().last().path().endsWith("editiorSaveRecord"));
        EXPECT_EQ(posted.value(QStringLiteral("duration")).toString(), QStringLiteral("2"));
        EXPECT_TRUE(posted.value(QStringLiteral("content")).toString().contains("hello"));
        // Once no save thread runs and the timers have come due, any second save from both the
        // delayed stop and the teardown would have shown up.
        ASSERT_TRUE(testsupport::waitUntil([] { return SaveThread::running().isEmpty(); }, 10000));
        runTimers(1200);
        EXPECT_EQ(int(saves().size()), before + 1) << "saved once";
    }
}

TEST_F(WorkflowTeardownTest, ASaveReplyAfterTheRecordingLogicWentIsDropped) {
    logIn();
    bool hold = true;
    // PUT requests get an empty reply. Every other reply is the envelope split after five bytes
    // with the second part held, so only the first five bytes arrive until sendNextPart.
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
    // The recorder is built by hand on the Device's context, without a dispatcher, and is fed
    // through the device's audio file.
    auto* bl = new AudioRecordBL;
    bl->setContext(device.context);
    bl->connectSources();
    bl->start(QStringLiteral("temp"), true, true, false);
    const QByteArray pcm = loudPcm(40000);
    device.audio->file()->writeData(pcm.constData(), pcm.size());
    int done = 0;
    // stop sends the save requests; the completion counts how often it is reported.
    bl->stop([&done](QString) { ++done; });
    // Both requests have reached the server, and the held reply is still half sent.
    ASSERT_TRUE(http.waitForRequests(2, 10000));
    delete bl;
    // The rest of the held reply is released only after the recorder is gone; 300 ms of timers let
    // any handling of it run.
    http.server.sendNextPart();
    runTimers(300);
    EXPECT_EQ(done, 0) << "nothing reports for a gone recording";
}

} // namespace
