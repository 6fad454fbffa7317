/*
 * Drives the meeting function through the fixture's on/off helpers and checks what each request
 * does to its status, the head node's state, toasts, log lines, the device listener and the
 * subtitle widget. Each case builds the function with make() and sends requests. It then uses
 * testsupport::waitUntil to wait out the stop's delayed stages and save threads before resetting
 * func, so that nothing still running reaches the next case. The device cases clear the current
 * device after construction, so the function only has the context it took then. The last fixture
 * holds a worker inside the audio-input query and checks in its tear-down that the pinned context
 * is retired only after that worker is released.
 */
#include "MeetingFixture.h"

#include "RunEnv.h"
#include "device/ContextRegistry.h"
#include "form/floating/DoubleSubtitleWidget.h"
#include "logic/businessLogic/workflow/chating/ChatImp.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWaitCondition>

using namespace meetingtest;

namespace {

// Adds nothing to MeetingFixture; it only gives these tests their suite name.
class MeetingFunctionTest : public MeetingFixture {};

// The toast a refused on-request shows; toastCount counts it by this exact text.
const QString kBusy = QStringLiteral("正在处理会议记录中，请稍后!");

// Statuses -1, 2 and 3 let an on-request start a meeting: status 0, head state 0 and no busy
// toast. Statuses 0, 1 and 4 keep their status, leave head away from 0 and show the busy toast
// once. An off-request always ends at status 2, but only a status of 2 at that moment logs
// "Meeting is stopped." instead of the close message.
TEST_F(MeetingFunctionTest, StatusTableDecidesWhatOnAndOffDo) {
    struct Case {
        int status;
        bool onStarts;
    };
    const Case cases[] = {{-1, true}, {0, false}, {1, false}, {2, true}, {3, true}, {4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // A fresh function for each case, so an earlier case's status or running chain cannot leak
        // in.
        make();
        // The status is forced on the helper directly rather than reached through real requests.
        func->meetingHelper()->status = c.status;
        // Drains toasts left by make() so the count below sees only this on-request.
        takeToasts();
        on();
        if (c.onStarts) {
            EXPECT_EQ(func->meetingStatus(), 0);
            EXPECT_EQ(head->state(), 0);
            EXPECT_EQ(toastCount(kBusy), 0);
        } else {
            EXPECT_EQ(func->meetingStatus(), c.status);
            EXPECT_NE(head->state(), 0);
            EXPECT_EQ(toastCount(kBusy), 1);
        }

        // Clears the captured log so that only the off-request's lines are counted below.
        testsupport::LogCapture::instance().clear();
        // Set again because a started meeting has moved the status to 0. For case 2, on() starts
        // the meeting (status 0), the status is put back to 2, and off() then logs "Meeting is
        // stopped."
        func->meetingHelper()->status = c.status;
        off();
        if (c.status == 2) {
            EXPECT_EQ(logLines(QStringLiteral("Meeting is stopped.")).size(), 1);
            EXPECT_EQ(func->meetingStatus(), 2);
        } else {
            EXPECT_TRUE(logLines(QStringLiteral("Meeting is stopped.")).isEmpty());
            EXPECT_FALSE(logLines(QStringLiteral("接受到关闭消息!")).isEmpty());
            EXPECT_EQ(func->meetingStatus(), 2);
        }
        // Let a started meeting's stop run out before the next case (a refused off-request
        // leaves its meeting running).
        if (!(c.onStarts && c.status == 2)) {
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return head->state() != 0 && func->runningSaveThreads().isEmpty(); }));
        }
        // Destroying the function ends whatever chain it still runs, and head->stop() leaves the
        // shared head stopped for the next make().
        func.reset();
        head->stop();
    }
}

// Flags 0x40 carry neither the 0x01 bit that on() sets nor the 0x02 bit that off() sets. The
// status stays -1, but the message still lands on the context and the call is logged.
TEST_F(MeetingFunctionTest, NeitherOnNorOffOnlyLogs) {
    make();
    func->invokeFunction(HM_Chat, PelorinFunctionFlags(0x40), QStringLiteral("x"));
    EXPECT_EQ(func->meetingStatus(), -1);
    EXPECT_EQ(context->msg, QStringLiteral("x"));
    EXPECT_FALSE(logLines(QStringLiteral("唤起功能: functionType - ")).isEmpty());
}

// writeMode reaches the listener only with 0x200 set and a device name that matches: on then off
// writes 1 and then 0. Without the flag, or with the built-in name, nothing is written.
TEST_F(MeetingFunctionTest, DeviceMicrophoneModeOnlyWithFlagAndMatchingName) {
    struct Case {
        const char* device;
        int extra;
        QList<int> modes;
    };
    const Case cases[] = {{"USB rawdata mic", 0x200, {1, 0}},
                          {"VANTRY Pen", 0x200, {1, 0}},
                          {"VANTRY Pen", 0, {}},
                          {"Built-in Microphone", 0x200, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        setting.audio_input_device = QString::fromLatin1(c.device);
        // Forgets earlier writeMode values so each case compares only its own writes.
        listener->clear(QStringLiteral("writeMode"));
        make();
        on(0x01 | c.extra);
        off(0x02 | c.extra);
        EXPECT_EQ(listener->values(QStringLiteral("writeMode")), c.modes);
        // Waits for the save to end and head to reach 2 before the next make() reuses the
        // fixture's head.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return func->runningSaveThreads().isEmpty() && head->state() == 2; }));
        func.reset();
    }
}

// An on-request stores a row keyed by the meeting time, titled by the day, with status 1 and not
// deleted, and leaves the subtitle widget visible. The menu button keeps it shown; only the exit
// button hides it.
TEST_F(MeetingFunctionTest, StartStoresTheRowWithTheDatedTitleAndShowsSubtitles) {
    make();
    on(0x01 | 0x40);
    RecordDataVO row;
    // meetingDayMs() is in milliseconds while the row's create time is in seconds, hence the
    // division by 1000.
    ASSERT_TRUE(QxDbClient::instance()->fetchByCreateTime(row, meetingDayMs() / 1000));
    EXPECT_EQ(row.title, QStringLiteral("11月12日的会议"));
    EXPECT_EQ(row.status, 1);
    EXPECT_EQ(row.deleteFlag, 0);
    EXPECT_TRUE(func->subtitleWidget()->isVisible());

    func->btnMenu_subtitle_clicked();
    EXPECT_TRUE(func->subtitleWidget()->isVisible());
    func->btnExit_subtitle_clicked();
    EXPECT_FALSE(func->subtitleWidget()->isVisible());
}

// Translations from the speaker chat go to label 1 and those from the record chat to label 0,
// while the record chat's own text fills the main label.
TEST_F(MeetingFunctionTest, SubtitleLinesFollowTheSide) {
    setting.chat_enable = true;
    make();
    func->showSubtitle();
    emit func->speakerChat()->translatedText(QStringLiteral("others said"));
    emit func->recordChat()->translatedText(QStringLiteral("I said"));
    emit func->recordChat()->text(QStringLiteral("my words"));
    // Waits for the last emitted signal to reach the main label, which may happen through the
    // event loop.
    testsupport::waitUntil([&] { return !func->subtitleWidget()->textLabel()->text().isEmpty(); });
    EXPECT_EQ(func->subtitleWidget()->translationLabel(1)->text(), QStringLiteral("others said"));
    EXPECT_EQ(func->subtitleWidget()->translationLabel(0)->text(), QStringLiteral("I said"));
    EXPECT_EQ(func->subtitleWidget()->textLabel()->text(), QStringLiteral("my words"));

    // With the setting off the computer's side is not shown.
    setting.chat_enable = false;
    emit func->speakerChat()->text(QStringLiteral("hidden"));
    // Gives a queued delivery its chance to run, so an unchanged label means the text was dropped,
    // not merely late.
    QCoreApplication::processEvents();
    EXPECT_EQ(func->subtitleWidget()->textLabel()->text(), QStringLiteral("my words"));
}

// With chat_enable off no speaker audio, node or chat object exists, the workflow logs its speaker
// start as false, and only one engine is created.
TEST_F(MeetingFunctionTest, ChatEnableOffTouchesNoSpeakerObject) {
    make();
    EXPECT_EQ(func->audioSpeaker(), nullptr);
    on();
    EXPECT_EQ(func->speakerNode(), nullptr);
    EXPECT_EQ(func->speakerChat(), nullptr);
    const QStringList start = logLines(QStringLiteral("HM_Chat： m_pWorkFlow->start():"));
    ASSERT_EQ(start.size(), 1);
    EXPECT_TRUE(start.first().contains(QStringLiteral("speaker start:  false")))
        << start.first().toStdString();
    EXPECT_EQ(engines.size(), 1);
}

// The off-request leaves head at 0, the chains stop no sooner than about 450 ms later, and the
// save thread appears about 450 ms after that. Once the save starts, the raw dump file is closed.
TEST_F(MeetingFunctionTest, StopStopsChainsAfterHalfASecondAndSavesHalfASecondLater) {
    AppConfig& config = Configurations::get()->appConfig;
    // Raw saving on and a dump open, so the test can see the save close it.
    config.enableRawFileSave = true;
    AppHelper::mkpath(AppHelper::instance()->GetAppDataPath() + QStringLiteral("/record/rawdata"));
    AppHelper::instance()->openRawDumpFile(0, QStringLiteral("meeting-test"));
    ASSERT_NE(AppHelper::instance()->rawDumpFile(0), nullptr);

    make();
    on();
    speak(16000);
    QElapsedTimer clock;
    clock.start();
    off();
    EXPECT_EQ(head->state(), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return head->state() == 2; }));
    const qint64 chainsStopped = clock.elapsed();
    EXPECT_GE(chainsStopped, 450);
    // At the moment the chains stop, no save has started yet.
    EXPECT_EQ(func->saveThread(), nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return func->saveThread() != nullptr; }));
    EXPECT_GE(clock.elapsed(), chainsStopped + 450);
    EXPECT_EQ(AppHelper::instance()->rawDumpFile(0), nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return func->runningSaveThreads().isEmpty(); }));

    // A recording request in between keeps the raw dumps open.
    AppHelper::instance()->openRawDumpFile(0, QStringLiteral("meeting-test-2"));
    on();
    off();
    // Set while the stop's second delay still runs, before the save thread appears, so the save
    // sees a recording request.
    context->messageType = HM_Record;
    ASSERT_TRUE(testsupport::waitUntil([&] { return func->saveThread() != nullptr; }));
    EXPECT_NE(AppHelper::instance()->rawDumpFile(0), nullptr);
    // Closes the dumps and turns raw saving off again for the tests that follow.
    AppHelper::instance()->closeRawDumpFiles();
    config.enableRawFileSave = false;
}

TEST_F(MeetingFunctionTest, StopWithoutRunningRecordNodeMakesNoSave) {
    knownLanguages.clear(); // the microphone chain cannot start
    make();
    on();
    // The failed microphone chain does not stop on() from reporting status 0.
    EXPECT_EQ(func->meetingStatus(), 0);
    off();
    // 1200 ms covers both half-second delays with slack, so a save would have appeared by now.
    QTest::qWait(1200);
    EXPECT_EQ(func->saveThread(), nullptr);
    EXPECT_EQ(func->meetingStatus(), 2);
}

// Scroll up and down reach the device logic as two resolved keys, in call order.
TEST_F(MeetingFunctionTest, WheelKeysGoToTheDeviceLogic) {
    make();
    func->handleLeftButtonScrollUp();
    func->handleLeftButtonScrollDown();
    EXPECT_EQ(resolvedKeys(logic),
              (QStringList{QStringLiteral("2/113/0"), QStringLiteral("2/114/0")}));
}

// With a cloud desktop in front, the request's type is still written to the context, but no
// meeting starts.
TEST_F(MeetingFunctionTest, CloudDesktopInFrontDropsTheRequestAfterRecordingIt) {
    DeviceServices::instance().cloudDesktopInFront = [] { return true; };
    make();
    on();
    EXPECT_EQ(func->meetingStatus(), -1);
    EXPECT_EQ(context->messageType, HM_Chat);
}

// The function takes the context of its record node's device, that context points back at the
// function, and the subtitle widget shares it.
TEST_F(MeetingFunctionTest, ContextComesFromTheRecordNodeAndKnowsItsMeetingFunction) {
    make();
    EXPECT_EQ(func->context(), context.get());
    EXPECT_EQ(context->speakerFunc, func.get());
    EXPECT_EQ(func->subtitleWidget()->context(), context.get());
}

TEST_F(MeetingFunctionTest, AFallbackDeviceThatWentAwayIsNotUsed) {
    // A record node without a device: the meeting function serves the current device.
    RecordDeviceAdapter bare(nullptr);
    auto bareHead = AsynWorkNodePointer::create(QStringLiteral("Node Start&Device"),
                                                QSharedPointer<RecordWorkHandler>::create(&bare));
    auto* other = new DeviceContext();
    BaseSetting otherSetting;
    otherSetting.audio_input_device = QStringLiteral("Vantry RawData");
    other->setting = &otherSetting;
    auto* otherListener = new ListenerRecorder(other);
    other->listener = otherListener;
    // The current device is set only for the construction; the function keeps that context after
    // it is cleared.
    RunEnv::setCurrentDevice(other);
    func = std::make_unique<SpeakerFuncImpl>(bareHead, AsynWorkNodePointer());
    RunEnv::setCurrentDevice(nullptr);
    ASSERT_EQ(func->context(), other);

    RunEnv::retireContext(other); // unplugged: deleted now, no pin holds it
    testsupport::LogCapture::instance().clear();
    // The on-request, the scroll key and the off-request all find no device and leave the status
    // at -1; the missing device is logged once for the on-request.
    on(0x01 | 0x200);
    EXPECT_EQ(func->meetingStatus(), -1) << "no meeting for a device that is gone";
    EXPECT_EQ(logLines(QStringLiteral("has no device (none or gone)")).size(), 1);
    func->handleLeftButtonScrollUp();
    off(0x02 | 0x200);
    EXPECT_EQ(func->meetingStatus(), -1);
    func.reset(); // nor does its end touch the device
}

TEST_F(MeetingFunctionTest, ADeviceBuiltWhereTheGoneOneLivedIsNotUsed) {
    // A record node without a device: the meeting function serves the current device, whose
    // storage a device that arrives later takes over.
    RecordDeviceAdapter bare(nullptr);
    auto bareHead = AsynWorkNodePointer::create(QStringLiteral("Node Start&Device"),
                                                QSharedPointer<RecordWorkHandler>::create(&bare));
    // Raw storage lets a second DeviceContext be built at the very same address, so only something
    // besides the address can tell the arrived device from the gone one.
    alignas(DeviceContext) unsigned char storage[sizeof(DeviceContext)];
    auto* gone = new (storage) DeviceContext();
    BaseSetting goneSetting;
    gone->setting = &goneSetting;
    RunEnv::setCurrentDevice(gone);
    func = std::make_unique<SpeakerFuncImpl>(bareHead, AsynWorkNodePointer());
    RunEnv::setCurrentDevice(nullptr);
    ASSERT_EQ(func->context(), gone);
    gone->speakerFunc = nullptr;
    gone->~DeviceContext(); // unplugged, its storage free

    auto* arrived = new (storage) DeviceContext();
    // Proves the address really repeats; without that the case would not test reuse.
    ASSERT_EQ(static_cast<void*>(arrived), static_cast<void*>(gone));
    BaseSetting arrivedSetting;
    arrivedSetting.audio_input_device = QStringLiteral("Vantry RawData");
    arrived->setting = &arrivedSetting;
    auto* arrivedListener = new ListenerRecorder(arrived);
    arrived->listener = arrivedListener;
    auto* arrivedLogic = new LogicRecorder(arrived);
    arrived->logic = arrivedLogic;

    testsupport::LogCapture::instance().clear();
    on(0x01 | 0x200);
    EXPECT_EQ(func->meetingStatus(), -1) << "no meeting on a device the function never served";
    EXPECT_EQ(logLines(QStringLiteral("has no device (none or gone)")).size(), 1);
    // The new device's message type, listener and logic all stay untouched by a function that
    // never served it.
    EXPECT_NE(arrived->messageType, HM_Chat) << "the request is not the new device's";
    EXPECT_TRUE(arrivedListener->values(QStringLiteral("writeMode")).isEmpty());
    func->handleLeftButtonScrollUp();
    EXPECT_TRUE(resolvedKeys(arrivedLogic).isEmpty());
    func.reset();
    // Storage made by placement new on the stack is never freed, so the destructor is called by
    // hand.
    arrived->~DeviceContext();
}

/// A stand-in for the list of audio inputs that holds the worker asking for it until the test
/// lets it go.
class HeldAudioInputs {
public:
    // Marks that a caller arrived, then blocks it under the lock until release(), and answers with
    // an empty list of inputs.
    QList<QAudioDeviceInfo> operator()() {
        QMutexLocker lock(&m_lock);
        m_entered = true;
        // The loop covers spurious wake-ups and a release that came before the wait began.
        while (!m_released)
            m_changed.wait(&m_lock);
        return QList<QAudioDeviceInfo>();
    }
    bool entered() {
        QMutexLocker lock(&m_lock);
        return m_entered;
    }
    void release() {
        QMutexLocker lock(&m_lock);
        m_released = true;
        // The flag is set under the same lock the waiter checks, so the wake cannot be missed.
        m_changed.wakeAll();
    }

private:
    QMutex m_lock;
    QWaitCondition m_changed;
    bool m_entered = false;
    bool m_released = false;
};

/// The case ends while the microphone set-up's worker still asks for the inputs; the tear-down
/// lets it go once the context is retired.
class MeetingEndWhileTheMicrophoneWorkerWaits : public MeetingFixture {
protected:
    // A 10 ms timer runs while the fixture's tear-down spins the event loop. Its first tick after
    // the context is retired records whether the context's life is still the one captured before
    // and lets the worker go. Afterwards the context must be gone, and no deletion while pinned
    // may have been logged.
    void TearDown() override {
        ended = context.get();
        // The life value is captured before tear-down so later lookups can tell the same context
        // from a gone one, which reads 0.
        life = ContextRegistry::lifeOf(ended);
        QTimer releaser;
        QObject::connect(&releaser, &QTimer::timeout, [this] {
            if (!ContextRegistry::isRetired(ended) || released)
                return;
            aliveAtRelease = ContextRegistry::lifeOf(ended) == life;
            released = true;
            inputs.release();
        });
        releaser.start(10);
        MeetingFixture::TearDown();
        releaser.stop();
        // A tear-down that did not wait for the worker still has to let it go.
        inputs.release();
        EXPECT_TRUE(released) << "the tear-down ended without retiring the context";
        EXPECT_TRUE(aliveAtRelease) << "the context went while the worker held it";
        EXPECT_EQ(ContextRegistry::lifeOf(ended), 0u) << "the context outlived the tear-down";
        const int deletedWhilePinned =
            testsupport::LogCapture::count(QStringLiteral("A device context was deleted"));
        EXPECT_EQ(deletedWhilePinned, 0);
    }

    HeldAudioInputs inputs;
    DeviceContext* ended = nullptr;
    quint64 life = 0;
    bool released = false;
    bool aliveAtRelease = false;
};

// Setting the record device sends its worker into the held input query. Once it has entered, it
// holds one pin on the context, and the tear-down has to wait for it.
TEST_F(MeetingEndWhileTheMicrophoneWorkerWaits, TheContextGoesOnlyAfterTheWorkerLetsItGo) {
    // The set-up's worker has asked for the inputs and let the context go.
    DeviceServices::instance().audioInputs = [this] { return inputs(); };
    adapter->setRecordDevice(0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return inputs.entered(); }));
    EXPECT_EQ(ContextRegistry::pinCount(context.get()), 1);
}

} // namespace
