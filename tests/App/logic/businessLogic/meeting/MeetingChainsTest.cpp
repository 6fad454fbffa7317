/*
 * Drives a meeting function built by MeetingFixture through starts and stops of its chains and
 * checks what reaches the scripted engines, the chat lists, the log, the captured toasts and the
 * record table. Each case builds the function with make(), starts it with on() and stops it with
 * off(). A stop hands the meeting to a save thread, so a case waits for the running saves to empty
 * before counting anything that follows. The fixture's binding lookup and engine factory decide
 * whether a chain gets an engine, which the failure cases steer by emptying knownLanguages or
 * turning makeEngines off.
 */
#include "MeetingFixture.h"
#include "ScriptedLoopbackSource.h"

#include "logic/businessLogic/SaveThread.h"
#include "logic/businessLogic/workflow/chating/ChatImp.h"
#include "logic/businessLogic/workflow/device/speaker/AudioSpeaker.h"

#include <QTest>

using namespace meetingtest;

namespace {

class MeetingChainsTest : public MeetingFixture {};

// The exact toast text expected once for each chain whose engine could not be made; it is compared
// whole against the captured toasts.
const QString kEngineToast = QStringLiteral("识别模块创建失败，请检查语言是否设置正确!");

TEST_F(MeetingChainsTest, MicrophoneAudioReachesTheEngineAndLinesTheMeeting) {
    make();
    on();
    ASSERT_EQ(engines.size(), 1);
    EXPECT_EQ(engine(0)->starts, 1);
    speak(320);
    // speak(320) writes 320 frames of two bytes each, so the engine's sendAudio sees 640 bytes.
    EXPECT_EQ(engine(0)->audioBytes, 640);
    // A final result fills finishText, which becomes one line of the microphone chat with the role
    // "Me".
    engine(0)->say(QStringLiteral("大家好"), true);
    ASSERT_EQ(func->recordChat()->getChatList().size(), 1);
    EXPECT_EQ(func->recordChat()->getChatList().first().role, QStringLiteral("Me"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return func->meetingStatus() == 1; }));
}

TEST_F(MeetingChainsTest, NoBindingLogsBothLinesAndToastsOncePerChain) {
    // The case runs once without and once with the chat chain; with chat_enable on, two chains
    // start, so each expected count is 2 instead of 1.
    for (bool chat : {false, true}) {
        SCOPED_TRACE(chat);
        setting.chat_enable = chat;
        // An empty knownLanguages makes the lookup return null for every key, the missing-binding
        // path.
        knownLanguages.clear();
        testsupport::LogCapture::instance().clear();
        takeToasts();
        make();
        on();
        const int chains = chat ? 2 : 1;
        EXPECT_EQ(
            logLines(QStringLiteral("No Lanuage is Found, Please check setting config!")).size(),
            chains);
        EXPECT_EQ(logLines(QStringLiteral("Failed to create ASR engine. Please check the setting."))
                      .size(),
                  chains);
        const QList<Toast> shown = takeToasts();
        ASSERT_EQ(shown.size(), chains);
        for (const Toast& t : shown) {
            EXPECT_EQ(t.level, 1);
            EXPECT_EQ(t.text, kEngineToast);
        }
        EXPECT_NE(head->state(), 0);
        EXPECT_EQ(func->meetingStatus(), 0); // the meeting is started all the same
        off();
        func.reset();
        // The meeting function's end hands the meeting to a save, whose notices must not be
        // counted as the next chain's.
        ASSERT_TRUE(testsupport::waitUntil([] { return SaveThread::running().isEmpty(); }));
        QCoreApplication::processEvents();
        takeToasts();
    }
}

TEST_F(MeetingChainsTest, UnknownEngineTypeIsAMissingBinding) {
    makeEngines = false; // the factory makes nothing for the binding's type
    make();
    on();
    // A null engine from the factory is logged and toasted like a missing binding, once for the
    // single chain.
    EXPECT_EQ(logLines(QStringLiteral("No Lanuage is Found")).size(), 1);
    EXPECT_EQ(toastCount(kEngineToast), 1);
    EXPECT_NE(head->state(), 0);
}

TEST_F(MeetingChainsTest, NewLanguageTakesEffectAtTheNextStartWithNewEngines) {
    setting.asr_languageAndAccent = QStringLiteral("zh_cn");
    make();
    on();
    off();
    // Waits for the head to stop, the save to appear and every save to finish, so the next on()
    // starts from a closed meeting.
    ASSERT_TRUE(testsupport::waitUntil([&] { return head->state() == 2; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return func->saveThread() != nullptr; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return func->runningSaveThreads().isEmpty(); }));
    const AsynWorkNodePointer firstAsr = func->recordAsrNode();

    setting.asr_languageAndAccent = QStringLiteral("en_us");
    on();
    // Each start looks its language up again, so the list holds both keys in order and a second
    // engine is made for en_us.
    EXPECT_EQ(lookedUp, (QStringList{QStringLiteral("zh_cn"), QStringLiteral("en_us")}));
    ASSERT_EQ(engines.size(), 2);
    EXPECT_EQ(engines.last()->language, QStringLiteral("en_us"));
    EXPECT_NE(func->recordAsrNode(), firstAsr);
    EXPECT_EQ(engines.last()->starts, 1);
}

TEST_F(MeetingChainsTest, BothChainsRunWithChatEnableAndTheComputerAudioFeedsItsEngine) {
    setting.chat_enable = true;
    make();
    ASSERT_NE(func->audioSpeaker(), nullptr);
    auto script = std::make_shared<speakertest::Script>();
    script->endlessFrames = 480;
    // The speaker capture reads a script that keeps yielding 480-frame chunks, so the speaker
    // engine gets audio with no sound server.
    func->audioSpeaker()->setSourceFactory(
        [script] { return std::make_unique<speakertest::ScriptedLoopbackSource>(script); });
    on();
    ASSERT_EQ(engines.size(), 2); // speaker chain first, then the microphone
    ScriptedEngine* speakerEngine = engines[0];
    EXPECT_EQ(func->speakerNode()->state(), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return speakerEngine->audioBytes > 0; }));
    speakerEngine->say(QStringLiteral("hello from the speakers"), true);
    ASSERT_EQ(func->speakerChat()->getChatList().size(), 1);
    EXPECT_EQ(func->speakerChat()->getChatList().first().role, QStringLiteral("Others"));
    off();
    ASSERT_TRUE(testsupport::waitUntil([&] { return func->speakerNode()->state() == 2; }));
    // The save must both have finished and been released by the function before the case ends.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return func->runningSaveThreads().isEmpty() && func->saveThread() == nullptr; }));
}

TEST_F(MeetingChainsTest, SpeakerChainIsBuiltAtAStartThatFindsChatEnableOn) {
    make();
    EXPECT_EQ(func->audioSpeaker(), nullptr);
    setting.chat_enable = true;
    on(); // builds the chain; its capture reads the sound server, which tests have not

    EXPECT_NE(func->audioSpeaker(), nullptr);
    EXPECT_NE(func->speakerChat(), nullptr);
    EXPECT_EQ(engines.size(), 2);
    off();
    ASSERT_TRUE(testsupport::waitUntil([&] { return func->speakerNode()->state() == 2; }));
}

TEST_F(MeetingChainsTest, InterruptedRecordsAreMarkedOncePerProcess) {
    make(); // the first meeting function of the process ran the statement already
    on();
    RecordDataVO running;
    ASSERT_TRUE(QxDbClient::instance()->fetchByCreateTime(running, meetingDayMs() / 1000));
    EXPECT_EQ(running.status, 1);
    // A second device's meeting function leaves the first one's running row alone.
    SpeakerFuncImpl second(head, AsynWorkNodePointer());
    RecordDataVO again;
    ASSERT_TRUE(QxDbClient::instance()->fetchByCreateTime(again, meetingDayMs() / 1000));
    EXPECT_EQ(again.status, 1);
}

} // namespace
