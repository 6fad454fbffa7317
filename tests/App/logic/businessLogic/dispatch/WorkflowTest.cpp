/*
 * Tests FunctionImpl's workflow chain as driven by invokeFunction. An on-request starts a chain
 * with a scripted engine and a record device. An off-request starts a delayed stop in two timer
 * stages, and requests arriving in between are either ignored or change what the second stage
 * does. Each test gets a fresh Device and a dispatcher built on the fixture's recording main
 * window. call() wraps invokeFunction, state() reads the chain's state, and stopped() and
 * afterSecondStage() wait for the two stages. The fixture's engines list, typedTexts and
 * takeToasts show what the chain did.
 */
#include "DispatchFixture.h"

#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/businessLogic/workflow/device/RecordDeviceAdapter.h"
#include "logic/businessLogic/workflow/typing/TypeImp.h"

#include <QTimer>

namespace {

using namespace dispatchtest;

class WorkflowTest : public DispatchFixture {
protected:
    void SetUp() override {
        DispatchFixture::SetUp();
        device = std::make_unique<Device>();
        dispatcher = new FunctionImpl(&window, device->context);
    }
    void TearDown() override {
        device.reset();
        DispatchFixture::TearDown();
    }
    void call(int type, int flags) {
        dispatcher->invokeFunction(PelorinActionType(type), PelorinFunctionFlags(flags),
                                   QStringLiteral("test"));
    }
    // -1 when the dispatcher has no workflow yet, so it never matches a real state.
    int state() const { return dispatcher->workFlow() ? dispatcher->workFlow()->state() : -1; }
    /// Until the delayed stop has stopped the chain (its first stage).
    bool stopped() {
        // State 2 is what the chain reports once the first stage has stopped it.
        return testsupport::waitUntil([this] { return state() == 2; });
    }
    /// Until every stage scheduled so far has run: timers fire in deadline order, and the
    /// second stage's was set when the first ran.
    void afterSecondStage() {
        bool passed = false;
        // This timer is due 600 ms from now, and the second stage's timer was set when the first
        // stage ran, so the second stage has run by the time this fires.
        QTimer::singleShot(600, [&passed] { passed = true; });
        ASSERT_TRUE(testsupport::waitUntil([&passed] { return passed; }));
    }
    // One pass of the event loop, so queued signals such as the engine's results are delivered.
    void waitForQueued() { QCoreApplication::processEvents(); }

    testsupport::MainWindowCalls window{typingWindowSlots()};
    std::unique_ptr<Device> device;
    FunctionImpl* dispatcher = nullptr;
};

// First of all: a recording of an earlier test closes the dumps when its save thread ends.
TEST_F(WorkflowTest, TheSecondStageReadsTheLatestRequestForTheDumps) {
    // Raw dumps are on, so a typing run opens them.
    Configurations::get()->appConfig.enableRawFileSave = true;
    struct Case {
        const char* name;
        int between; // flags of a request made between the stages
        bool kept;
    };
    for (const Case& c : {Case{"a newer request keeps them", Flag_KeepRawDump, true},
                          Case{"otherwise they close", Flag_None, false}}) {
        SCOPED_TRACE(c.name);
        // Each case starts with no dump file open.
        AppHelper::instance()->closeRawDumpFiles();
        call(HM_Typing, Flag_On);
        ASSERT_NE(AppHelper::instance()->rawDumpFile(1), nullptr);
        // The dump file is named after the device's key.
        EXPECT_TRUE(AppHelper::instance()->rawDumpFile(1)->fileName().contains(
            device->setting->key + QStringLiteral("-2026-11-12_10_00_00")));
        call(HM_Typing, Flag_Off);
        ASSERT_TRUE(stopped());
        // Type 23 arrives with the case's flags between the stages. The second stage reads these
        // latest flags, so Flag_KeepRawDump keeps the dumps open and Flag_None lets them close.
        call(23, c.between);
        afterSecondStage();
        EXPECT_EQ(AppHelper::instance()->rawDumpFile(1) != nullptr, c.kept);
    }
}

TEST_F(WorkflowTest, APressDuringTheDelayedStopIsIgnored) {
    call(HM_Typing, Flag_On);
    ASSERT_EQ(engines.size(), 1);
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(engine(0)->starts, 1);
    // A second press while running builds no engine.
    call(HM_Typing, Flag_On);
    EXPECT_EQ(engines.size(), 1) << "a second press while running";
    call(HM_Typing, Flag_Off);
    // State 1 while the delayed stop is pending.
    EXPECT_EQ(state(), 1);
    call(HM_Typing, Flag_On);
    EXPECT_EQ(engines.size(), 1) << "a press while the stop is pending";
    ASSERT_TRUE(stopped());
    EXPECT_EQ(engine(0)->stops, 1);
    // Only after the stop does a press build a new engine, which becomes the dispatcher's
    // asrEngine.
    call(HM_Typing, Flag_On);
    EXPECT_EQ(engines.size(), 2) << "after the first stage a new run with a new engine";
    EXPECT_EQ(dispatcher->asrEngine().data(), engine(1));
    EXPECT_EQ(state(), 0);
}

TEST_F(WorkflowTest, TypingThenSearchRelinksTheSpeechNode) {
    call(HM_Typing, Flag_On);
    engine(0)->replay(QStringLiteral("first"), true);
    // The typing node types the first result through the window.
    ASSERT_TRUE(testsupport::waitUntil([this] { return typedTexts(window).contains("first"); }));
    call(HM_Typing, Flag_Off);
    ASSERT_TRUE(stopped());

    call(HM_VoiceSearch, Flag_On);
    ASSERT_EQ(engines.size(), 2);
    engine(1)->replay(QStringLiteral("second"), true);
    // The second result is delivered and both stages have run before the check.
    waitForQueued();
    afterSecondStage();
    EXPECT_FALSE(typedTexts(window).contains("second")) << "the typing node gets no more results";
    EXPECT_EQ(engine(1)->starts, 1);
}

TEST_F(WorkflowTest, AServerSideDispatcherTypesNothing) {
    // The main window (the fixture's recorder) exists, but this dispatcher was made without one.
    Device server;
    // This dispatcher has no main window. It still builds a typing node and an engine, but nothing
    // may be typed or put on the clipboard.
    auto* serverSide = new FunctionImpl(nullptr, server.context);
    serverSide->invokeFunction(HM_Typing, Flag_On, QStringLiteral("Start Typing"));
    ASSERT_FALSE(engines.isEmpty());
    ASSERT_NE(serverSide->typeImp(), nullptr);
    lastEngine()->replay(QStringLiteral("nowhere"), true);
    serverSide->invokeFunction(HM_Typing, Flag_Off, QStringLiteral("Stop Typing"));
    ASSERT_TRUE(
        testsupport::waitUntil([serverSide] { return serverSide->workFlow()->state() == 2; }));
    afterSecondStage();
    EXPECT_TRUE(typedTexts(window).isEmpty());
    EXPECT_TRUE(window.calls("setClipboard").isEmpty());
}

TEST_F(WorkflowTest, TheTestFileFeedsTypingSearchAndSdkVoiceButNotRecording) {
    // With test data on, the expected record device kind depends on the function: 2 for typing,
    // translation typing, search and SDK voice, and 0 for recording.
    Configurations::get()->appConfig.useTestData = true;
    logIn();
    struct Case {
        int type;
        int kind;
    };
    for (const Case& c : {Case{HM_Typing, 2}, Case{HM_TransTyping, 2}, Case{HM_VoiceSearch, 2},
                          Case{HM_SdkVoice, 2}, Case{HM_Record, 0}}) {
        SCOPED_TRACE(c.type);
        call(c.type, Flag_On);
        ASSERT_NE(dispatcher->recordDevice(), nullptr);
        EXPECT_EQ(dispatcher->recordDevice()->type(), c.kind);
        EXPECT_EQ(state(), 0);
        call(c.type, Flag_Off);
        ASSERT_TRUE(stopped());
    }
    // Device audio for a device that sends its own, unless the product names an input.
    device->ident.rawdata = true;
    call(HM_Record, Flag_On);
    // With rawdata set, recording selects kind 1 instead.
    EXPECT_EQ(dispatcher->recordDevice()->type(), 1);
    call(HM_Record, Flag_Off);
    ASSERT_TRUE(stopped());
}

TEST_F(WorkflowTest, SdkVoiceRunsCaptureAloneAfterTyping) {
    call(HM_Typing, Flag_On);
    call(HM_Typing, Flag_Off);
    ASSERT_TRUE(stopped());
    ASSERT_EQ(engines.size(), 1);
    call(HM_SdkVoice, Flag_On);
    EXPECT_EQ(state(), 0);
    // Typing's speech node stays linked after its run; SDK voice neither starts it again nor
    // builds another engine.
    EXPECT_EQ(engine(0)->starts, 1) << "the speech node left linked does not start again";
    EXPECT_EQ(engines.size(), 1);
    call(HM_SdkVoice, Flag_Off);
    ASSERT_TRUE(stopped());
    // Nothing from the SDK voice run is typed.
    EXPECT_TRUE(typedTexts(window).isEmpty());
}

TEST_F(WorkflowTest, AFailedEngineLeavesNoMicrophoneOpen) {
    Configurations::get()->appConfig.enableRawFileSave = true;
    // Engine creation fails for every function in the loop, and each function shows the same
    // toast.
    makeEngines = false;
    for (int type : {HM_Record, HM_Typing, HM_VoiceSearch}) {
        SCOPED_TRACE(type);
        logIn();
        call(type, Flag_On);
        EXPECT_EQ(takeToasts(),
                  QStringList{QStringLiteral("1:识别模块创建失败，请检查语言是否设置正确!")});
        ASSERT_NE(dispatcher->recordDevice(), nullptr);
        // Kind 3 with no current source: the failure comes before any capture source is chosen, so
        // no microphone and no dump file is open.
        EXPECT_EQ(dispatcher->recordDevice()->type(), 3) << "no source was selected";
        EXPECT_EQ(dispatcher->recordDevice()->current(), nullptr);
        EXPECT_EQ(AppHelper::instance()->rawDumpFile(0), nullptr);
        EXPECT_EQ(AppHelper::instance()->rawDumpFile(1), nullptr);
        // The chain is not left running.
        EXPECT_NE(state(), 0);
    }
    // No recognition language: the typing toast says so and nothing is built.
    makeEngines = true;
    // An unknown recognition language stops typing before any engine is built, with a toast of its
    // own.
    device->setting->asr_languageAndAccent = QStringLiteral("xx_none");
    call(HM_Typing, Flag_On);
    const QStringList toasts = takeToasts();
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts.first().startsWith(QStringLiteral("1:识别语言设置发生变化")));
    EXPECT_TRUE(engines.isEmpty());
}

TEST_F(WorkflowTest, AReleaseStopsTheChainAfterItsLanguageWentAway) {
    const struct {
        const char* name;
        int type;
        const char* recognition;
        const char* translation;
    } cases[] = {
        {"typing, no recognition language", HM_Typing, "xx_none", "en"},
        {"search, no recognition language", HM_VoiceSearch, "xx_none", "en"},
        {"translation typing, no translation language", HM_TransTyping, "en_us", "xx_none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with working languages, so the on-request builds an engine.
        device->setting->asr_languageAndAccent = QStringLiteral("en_us");
        device->setting->translation_toLanguage = QStringLiteral("en");
        call(c.type, Flag_On);
        ASSERT_EQ(state(), 0);
        ScriptedEngine* engine = lastEngine();
        // The start's toasts are dropped, so only toasts from the release would be counted.
        takeToasts();
        // The catalogue or the setting changed while the key was held.
        device->setting->asr_languageAndAccent = QString::fromLatin1(c.recognition);
        device->setting->translation_toLanguage = QString::fromLatin1(c.translation);
        // The release still stops the engine exactly once, even though its language no longer
        // resolves.
        call(c.type, Flag_Off);
        ASSERT_TRUE(stopped());
        EXPECT_EQ(engine->stops, 1);
        afterSecondStage();
        EXPECT_TRUE(takeToasts().isEmpty()) << "a release shows no language toast";
    }
}

TEST_F(WorkflowTest, RecordingOnWhileRunningStartsAgainWithANewEngine) {
    logIn();
    call(HM_Record, Flag_On);
    // A second on-request while recording builds a second engine and starts it, staying in state
    // 0; the off-request then stops that newer engine.
    call(HM_Record, Flag_On);
    ASSERT_EQ(engines.size(), 2);
    EXPECT_EQ(engine(1)->starts, 1);
    EXPECT_EQ(state(), 0);
    call(HM_Record, Flag_Off);
    ASSERT_TRUE(stopped());
    EXPECT_EQ(engine(1)->stops, 1);
}

} // namespace
