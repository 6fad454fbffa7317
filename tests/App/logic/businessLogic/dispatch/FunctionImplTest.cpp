/*
 * Tests the dispatcher in FunctionImpl against devices built by the dispatch fixture. They cover
 * its guards, the M key announcements, the statistics it sends on the fixture's clock, the login
 * check for recording, the mouse-only actions, and back-to-back meetings with their saves and
 * subtitle bar. Each case builds a FunctionImpl on a device context. The dispatcher then puts
 * itself into that context, and the requests reach it through call(). Statistics scripts go to a
 * recording view that is installed as the run environment's device view, and takeStats() drains
 * them so each check sees only what came after the last drain.
 */
#include "DispatchFixture.h"
#include "StatPage.h"

#include "device/mouse/common/MouseSetting.h"
#include "form/floating/DoubleSubtitleWidget.h"
#include "form/floating/MeetingHelper.h"
#include "logic/businessLogic/AudioRecordBL.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/businessLogic/workflow/chating/ChatImp.h"
#include "logic/businessLogic/workflow/device/IRecordDevice.h"
#include "logic/businessLogic/workflow/device/RecordDeviceAdapter.h"
#include "logic/businessLogic/workflow/device/v1/AudioFile.h"
#include "logic/client/QxDbClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QtEndian>

namespace {

using namespace dispatchtest;

// Adds the recording view to the dispatch fixture, so the statistics the dispatcher sends can be
// read back as scripts.
class FunctionImplTest : public DispatchFixture {
protected:
    // The base set-up runs first, and the view is installed after it. TearDown undoes these steps
    // in the opposite order.
    void SetUp() override {
        DispatchFixture::SetUp();
        RunEnv::deviceView = &view;
    }
    // Clears the view pointer before the base tear-down, because the view is a member and dies
    // with the fixture.
    void TearDown() override {
        RunEnv::deviceView = nullptr;
        DispatchFixture::TearDown();
    }
    // Casts plain ints to the action and flag types, so a case table can pass a value past the
    // named actions, such as 10002.
    static void call(FunctionImpl* dispatcher, int type, int flags, const QString& msg = {}) {
        dispatcher->invokeFunction(PelorinActionType(type), PelorinFunctionFlags(flags), msg);
    }
    /// The statistics scripts sent so far, drained.
    QStringList takeStats() {
        // Runs pending events first, so scripts posted through the event loop are in the list
        // before it is read and cleared.
        QCoreApplication::processEvents();
        const QStringList all = view.scripts;
        view.scripts.clear();
        return all;
    }

    stattest::RecordingView view;
};

// Runs one dispatcher, on the second of two enrolled devices, through a table of guard cases. The
// first device's typing flags decide whether another device counts as running voice.
TEST_F(FunctionImplTest, TheGuardsRefuseAsTheProductAndTheOtherDeviceSay) {
    Device first;
    Device second;
    first.enrol();
    second.enrol();
    // Building the dispatcher on a context stores it in that context's functionImpl, as the next
    // check shows.
    auto* dispatcher = new FunctionImpl(nullptr, second.context);
    EXPECT_EQ(second.context->functionImpl, dispatcher);
    // The meeting then stops at its input check, past the guards.
    second.setting->audio_input_device = QStringLiteral("no such input");

    struct Case {
        const char* name;
        bool enableAllVoice;
        bool otherTyping; // the first device runs voice typing
        int type;
        int flags;
        bool dispatched; // the "唤起功能" line is written
        int flagsAfter;  // the context's last flags after the call
    };
    // A row such as "a second voice device is turned off" reads like this: the first device types
    // with Flag_On, the second asks for voice search, the dispatch log line is missing, and the
    // second context's flags end as Flag_Off.
    const Case cases[] = {
        {"voice off refuses the meeting", false, false, HM_Chat, Flag_On, false, Flag_On},
        {"voice off refuses recording", false, false, HM_AudioRecord, Flag_On, false, Flag_On},
        {"voice off lets the overlays run", false, false, HM_Laser, Flag_Off, true, Flag_Off},
        {"a second voice device is turned off", true, true, HM_VoiceSearch, Flag_On, false,
         Flag_Off},
        {"the meeting is outside the one-device rule", true, true, HM_Chat, Flag_On, true, Flag_On},
        {"SDK voice skips every guard", false, true, HM_SdkVoice, Flag_Off, false, Flag_Off},
        {"and so does every larger value", false, true, 10002, Flag_On, false, Flag_On},
    };
    // Logs, toasts and statistics are cleared at the start of each case, so the counts of one
    // below do not include earlier rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture::instance().clear();
        takeToasts();
        takeStats();
        second.product.enableAllVoice = c.enableAllVoice;
        // The first device always keeps typing as its message type. Only its flags change from row
        // to row, between on and off.
        first.context->messageType = HM_Typing;
        first.context->flags = PelorinFunctionFlags(c.otherTyping ? Flag_On : Flag_Off);
        call(dispatcher, c.type, c.flags, QStringLiteral("request"));
        // The action and its message are stored on the context before any guard decides, so even a
        // refused request leaves them behind.
        EXPECT_EQ(int(second.context->messageType), c.type) << "the request is kept first";
        EXPECT_EQ(second.context->msg, QStringLiteral("request"));
        EXPECT_EQ(int(second.context->flags), c.flagsAfter);
        EXPECT_EQ(logLines(QStringLiteral("唤起功能")).size(), c.dispatched ? 1 : 0);
        // The "disabled" line is expected only where voice is off, the request is refused, and the
        // type lies below HM_SdkVoice.
        if (!c.enableAllVoice && !c.dispatched && c.type < HM_SdkVoice) {
            EXPECT_EQ(logLines(QStringLiteral("Voice function is disabled")).size(), 1);
        }
        // Types from HM_SdkVoice upward take the SDK path, which writes its own log line and sends
        // no statistics.
        if (c.type >= HM_SdkVoice) {
            EXPECT_EQ(logLines(QStringLiteral("invokeFunction_sdk")).size(), 1);
            EXPECT_TRUE(takeStats().isEmpty()) << "no statistics";
        }
        if (c.otherTyping && c.type == HM_VoiceSearch) {
            EXPECT_EQ(logLines(QStringLiteral("Only one device can execute voice function")).size(),
                      1);
        }
        // The meeting passes the guards and then stops at the input check, because the input
        // device is set to a name that does not exist. That check shows a level 0 toast.
        if (c.type == HM_Chat && c.dispatched) {
            EXPECT_EQ(takeToasts(), QStringList{QStringLiteral("0:录音设备不可用，请确认!")});
        }
    }
    // Withdraws both devices, so later tests do not find these contexts among the connected
    // devices after the Device objects end them.
    first.withdraw();
    second.withdraw();
}

// Checks that mKey_functions "7,8" and mKey_functionIndex together pick the function the M key
// announces. On a mouse, index 1 picks 8, which is named in the toast. Index 2 lies past the two
// entries and gives a level 1 toast. A pointer device with index 1 gets a toast with an empty
// name.
TEST_F(FunctionImplTest, TheMKeyAnnouncesTheIndexedFunction) {
    struct Case {
        const char* name;
        int deviceType;
        int index;
        const char* toast;
    };
    const Case cases[] = {
        {"mouse, index 1", 1, 1, "0:M键切换至: 翻译打字 "},
        {"mouse, index past the list", 1, 2, "1:M设置无效!"},
        {"pointer: no pointer mode 8", 0, 1, "0:M键切换至:  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device device(new MouseSetting, c.deviceType);
        device.setting->mKey_functions = QStringLiteral("7,8");
        device.setting->mKey_functionIndex = c.index;
        auto* dispatcher = new FunctionImpl(nullptr, device.context);
        // The dispatcher is reached through the context's functionImpl in the call below.
        Q_UNUSED(dispatcher);
        call(device.context->functionImpl, HM_MKey, Flag_On);
        EXPECT_EQ(takeToasts(), QStringList{QString::fromUtf8(c.toast)});
    }
    // mKeyValue gives 0 for an entry that is not a number and -1 for an empty list. For index -1
    // it gives its third argument, 3.
    EXPECT_EQ(FunctionImpl::mKeyValue(QStringLiteral("7,x"), 1, 3), 0) << "not a number";
    EXPECT_EQ(FunctionImpl::mKeyValue(QString(), 0, 3), -1);
    EXPECT_EQ(FunctionImpl::mKeyValue(QStringLiteral("7,8"), -1, 3), 3);

    // With Flag_ShowMessage, the M key only shows the request's message, as a level 1 toast with
    // the text unchanged.
    Device device;
    new FunctionImpl(nullptr, device.context);
    call(device.context->functionImpl, HM_MKey, Flag_ShowMessage, QStringLiteral("Hold on"));
    EXPECT_EQ(takeToasts(), QStringList{QStringLiteral("1:Hold on")});
}

// Advances the injected clock between on and off, so the statistics get durations that can be
// predicted.
TEST_F(FunctionImplTest, UsageIsCountedOnTheInjectedClock) {
    Device device;
    auto* dispatcher = new FunctionImpl(nullptr, device.context);
    // The usage event names no device: it goes out for the current one.
    RunEnv::setCurrentDevice(device.context);
    const QString usage = QStringLiteral("ombry_event_usage");
    const QString function = QStringLiteral("ombry_event_function");

    // Voice search, half a second: a function event, no usage event.
    call(dispatcher, HM_VoiceSearch, Flag_On);
    // The fixture's clock moves only here, so the measured span is exactly 500 ms.
    nowMs += 500;
    call(dispatcher, HM_VoiceSearch, Flag_Off);
    QStringList stats = takeStats();
    ASSERT_EQ(stats.size(), 1) << qPrintable(stats.join('\n'));
    EXPECT_TRUE(stats.first().contains(function));
    // Waits for the first search's workflow to reach state 2 before the next search starts.
    ASSERT_TRUE(testsupport::waitUntil([&] { return dispatcher->workFlow()->state() == 2; }));

    // Three seconds: the usage event names the engine's type, in lower case.
    call(dispatcher, HM_VoiceSearch, Flag_On);
    nowMs += 3000;
    call(dispatcher, HM_VoiceSearch, Flag_Off);
    stats = takeStats();
    // 3000 ms on the clock gives two scripts, with the usage event first and the function event
    // last.
    ASSERT_EQ(stats.size(), 2) << qPrintable(stats.join('\n'));
    EXPECT_TRUE(stats.first().contains(usage)) << qPrintable(stats.first());
    EXPECT_TRUE(stats.first().contains(QStringLiteral("xf_asr"))) << qPrintable(stats.first());
    // The usage figure must be exactly 3, standing alone after non-word characters. For 3000 ms, 3
    // matches, while 30 or 3000 would not.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("ombry_data_usage\\W+3\\b"))
                    .match(stats.first())
                    .hasMatch())
        << qPrintable(stats.first());
    EXPECT_TRUE(stats.first().contains(QStringLiteral("语音搜索")));
    EXPECT_TRUE(stats.last().contains(function));

    // An off without a start: a function event from the call's own time.
    call(dispatcher, HM_Enter, Flag_Off);
    stats = takeStats();
    ASSERT_EQ(stats.size(), 1);
    EXPECT_TRUE(stats.first().contains(QStringLiteral("回车"))) << qPrintable(stats.first());
    EXPECT_TRUE(stats.first().contains(function));
    // With no earlier on, the duration is measured from the call's own time, so it is 0.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("ombry_data_duration\\W+0\\b"))
                    .match(stats.first())
                    .hasMatch())
        << qPrintable(stats.first());

    // Neither bit: the case runs, nothing is counted.
    call(dispatcher, HM_WordTrans, Flag_None);
    EXPECT_TRUE(takeStats().isEmpty());
    // Six dispatches wrote the line: four voice-search calls, one Enter and the neither-bit
    // WordTrans.
    EXPECT_EQ(logLines(QStringLiteral("唤起功能")).size(), 6);
    // Resets the current device, so no later test sees this context, which the Device object ends.
    RunEnv::setCurrentDevice(nullptr);
}

// Without a login, a recording start shows a toast and creates no record. Logging out after a
// start still lets the stop end capture, and the save then reports the missing login from its
// thread.
TEST_F(FunctionImplTest, RecordingAsksForALoginToStartOnly) {
    Device device;
    auto* dispatcher = new FunctionImpl(nullptr, device.context);
    call(dispatcher, HM_AudioRecord, Flag_On | Flag_Asr);
    EXPECT_TRUE(takeToasts().contains(QStringLiteral("0:录音 功能请先登录!")));
    EXPECT_EQ(dispatcher->audioRecordBL()->record(), nullptr) << "nothing starts";

    logIn();
    call(dispatcher, HM_AudioRecord, Flag_On | Flag_Asr);
    ASSERT_NE(dispatcher->audioRecordBL()->record(), nullptr);
    // Writes 40000 bytes of loud samples into the capture file, so the stop has audio to hand to a
    // save.
    const QByteArray pcm = loudPcm(40000);
    device.audio->file()->writeData(pcm.constData(), pcm.size());
    takeToasts();
    logOut();
    call(dispatcher, HM_AudioRecord, Flag_Off);
    QStringList toasts = takeToasts();
    // The save's outcome comes back from its own thread.
    testsupport::waitUntil(
        [&] {
            toasts += takeToasts();
            return toasts.contains(QStringLiteral("2:用户未登录或者登录状态不对!"));
        },
        10000);
    EXPECT_TRUE(toasts.contains(QStringLiteral("2:用户未登录或者登录状态不对!")))
        << qPrintable(toasts.join('|'));
    EXPECT_TRUE(toasts.contains(QStringLiteral("0:录音结束!"))) << qPrintable(toasts.join('|'));
    EXPECT_FALSE(device.audio->file()->isOpen()) << "a logged-out stop still stops capture";
    // The stop reaches the engine exactly once, even though no one is logged in.
    EXPECT_EQ(lastEngine()->stops, 1);
}

// A pointer device (its setting is a BaseSetting, not a MouseSetting) makes each mouse-only action
// log a refusal instead of running.
TEST_F(FunctionImplTest, MouseOnlyActionsNeedAMouseSettingAndTheScrollResolvesKeys) {
    Device device; // a pointer record
    auto* dispatcher = new FunctionImpl(nullptr, device.context);
    for (int type : {HM_CustomShortcut, HM_WebSearch, HM_OpenProgram, HM_OpenFolder}) {
        SCOPED_TRACE(type);
        testsupport::LogCapture::instance().clear();
        call(dispatcher, type, Flag_Off);
        EXPECT_EQ(logLines(QStringLiteral("needs a mouse setting")).size(), 1);
    }
    testsupport::LogCapture::instance().clear();
    call(dispatcher, HM_OpenWebPage, Flag_Off);
    EXPECT_EQ(logLines(QStringLiteral("open url: no device tab")).size(), 1)
        << "without a device tab nothing opens";

    // keys() shows each resolved key as "clicks/key", so both scroll handlers resolve a key with a
    // click count of 2.
    dispatcher->handleLeftButtonScrollUp();
    dispatcher->handleLeftButtonScrollDown();
    EXPECT_EQ(device.keys(), (QStringList{QStringLiteral("2/113"), QStringLiteral("2/114")}));
    // flagsText gives the numeric value of the flags, then ",on" or ",off" when that bit is set.
    // Flag_GearDown alone gives only its number.
    EXPECT_EQ(FunctionImpl::flagsText(PelorinFunctionFlags(Flag_On | Flag_Asr)),
              QStringLiteral("17,on"));
    EXPECT_EQ(FunctionImpl::flagsText(PelorinFunctionFlags(Flag_Off)), QStringLiteral("2,off"));
    EXPECT_EQ(FunctionImpl::flagsText(PelorinFunctionFlags(Flag_GearDown)), QStringLiteral("8"));
}

/// PCM of `bytes` bytes holding one value, loud enough for the engine.
QByteArray constantPcm(int bytes, qint16 value) {
    // Builds little-endian 16-bit samples. An odd last byte is dropped: 5 bytes give 2 samples,
    // which is 4 bytes.
    QByteArray pcm;
    for (int i = 0; i + 1 < bytes; i += 2) {
        char le[2];
        // Writes the bytes in little-endian order whatever the host's byte order, so the saved WAV
        // can be compared byte for byte.
        qToLittleEndian<qint16>(value, le);
        pcm.append(le, 2);
    }
    return pcm;
}

// Starts a second meeting while the first meeting's stop is still pending. The test checks that
// each save, row, WAV, transcript and storage key holds only its own meeting. The steps are 300
// ms, one second and one minute.
TEST_F(FunctionImplTest, AMeetingStartedRightAfterAStopIsSavedApartFromIt) {
    // Between the meetings' starts and stops; under a second both saves fall in one second.
    const qint64 steps[] = {300, 1000, 60 * 1000};
    for (const qint64 step : steps) {
        SCOPED_TRACE(step);
        nowMs = dayMs();
        http.server.requests.clear();
        // A new device and dispatcher for each step, so the rows and engines of one step never
        // carry over into the next.
        Device device;
        device.ident.rawdata = true;
        auto* dispatcher = new FunctionImpl(nullptr, device.context);
        // What the device's audio packets leave in the capture source.
        const auto speak = [dispatcher](int seconds, qint16 value) {
            // At 32000 bytes per second of speech, the saved WAV later holds 64000 bytes per
            // second. A two-second meeting therefore gives 128000 bytes.
            dispatcher->recordDevice()->current()->recording()->append(
                constantPcm(seconds * 32000, value));
        };
        const auto linesNow = [dispatcher] {
            return dispatcher->speakerFunc()->recordChat()->getChatList().size();
        };
        call(dispatcher, HM_Chat, Flag_On, QStringLiteral("Start Chat"));
        ASSERT_EQ(dispatcher->workFlow()->state(), 0);
        const qint32 firstRow = dispatcher->speakerFunc()->meetingHelper()->currentRow();
        speak(2, 0x111);
        // A final result adds exactly one line to the chat list, and the wait below depends on
        // that count.
        lastEngine()->replay(QStringLiteral("the first meeting"), true);
        ASSERT_TRUE(testsupport::waitUntil([&] { return linesNow() == 1; }));
        call(dispatcher, HM_Chat, Flag_Off, QStringLiteral("Stop Chat"));
        ASSERT_EQ(dispatcher->workFlow()->state(), 0) << "the stop's stages have not run yet";

        // Advances the clock before the second start, so with 300 ms both meetings can fall within
        // the same second.
        nowMs += step;
        call(dispatcher, HM_Chat, Flag_On, QStringLiteral("Start Chat"));
        const qint32 secondRow = dispatcher->speakerFunc()->meetingHelper()->currentRow();
        ASSERT_NE(secondRow, firstRow);
        speak(3, 0x222);
        lastEngine()->replay(QStringLiteral("the second meeting"), true);
        // The count is 1 again, so the second meeting's chat list holds only its own line.
        ASSERT_TRUE(testsupport::waitUntil([&] { return linesNow() == 1; }));
        // The first meeting's record is posted only after the second meeting has started and
        // spoken.
        ASSERT_TRUE(testsupport::waitUntil([&] { return saves().size() == 1; }))
            << "the first meeting's record was posted";

        nowMs += step;
        call(dispatcher, HM_Chat, Flag_Off, QStringLiteral("Stop Chat"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return saves().size() == 2; }))
            << "the second meeting's record was posted";
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return dispatcher->speakerFunc()->meetingHelper()->openRowCount() == 0;
        })) << "both rows were completed";
        const struct {
            qint32 row;
            const char* duration;
            qint16 value;
            const char* line;
            const char* otherLine;
        } expected[] = {{firstRow, "2", 0x111, "the first meeting", "the second meeting"},
                        {secondRow, "3", 0x222, "the second meeting", "the first meeting"}};
        QStringList names;
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            // Saves come in order, first meeting first, so entry i matches expected[i].
            const QJsonObject posted = QJsonDocument::fromJson(saves().at(i).body).object();
            EXPECT_TRUE(saves().at(i).path().endsWith("editiorSaveRecord"));
            EXPECT_EQ(posted.value(QStringLiteral("duration")).toString(),
                      QString::fromLatin1(expected[i].duration));
            const QString content = posted.value(QStringLiteral("content")).toString();
            EXPECT_TRUE(content.contains(QString::fromLatin1(expected[i].line)))
                << content.toStdString();
            EXPECT_FALSE(content.contains(QString::fromLatin1(expected[i].otherLine)))
                << content.toStdString();

            // The row (by its id: rows of one second share their start time) names a WAV of
            // this meeting's samples alone, beside a transcript of its lines alone.
            RecordDataVO row;
            ASSERT_TRUE(QxDbClient::instance()->fetchById(row, expected[i].row));
            const QString name = QFileInfo(row.filePath).fileName();
            names << name;
            EXPECT_EQ(posted.value(QStringLiteral("filename")).toString(), name);
            QFile wav(row.filePath);
            ASSERT_TRUE(wav.open(QIODevice::ReadOnly)) << row.filePath.toStdString();
            // Skips the 44-byte WAV header, so only the sample data is compared.
            const QByteArray data = wav.readAll().mid(44);
            // Every sample must equal this meeting's value, so a single sample from the other
            // meeting fails the check.
            EXPECT_TRUE(data == constantPcm(data.size(), expected[i].value) && !data.isEmpty())
                << "samples of another meeting in " << row.filePath.toStdString();
            EXPECT_EQ(data.size(), QByteArray(expected[i].duration).toInt() * 64000);
            // The transcript has the WAV's path with its last four characters replaced by ".json".
            QFile transcript(row.filePath.left(row.filePath.size() - 4) + QStringLiteral(".json"));
            ASSERT_TRUE(transcript.open(QIODevice::ReadOnly));
            const QByteArray lines = transcript.readAll();
            EXPECT_TRUE(lines.contains(expected[i].line)) << lines.toStdString();
            EXPECT_FALSE(lines.contains(expected[i].otherLine)) << lines.toStdString();
        }
        EXPECT_NE(names.value(0), names.value(1));
        // Each WAV went to storage under its own object key.
        QStringList keys;
        // The last path segment of each storage PUT is the object key. The keys must match the
        // file names, in the same order.
        for (const testhttp::RecordedRequest& request : http.server.requests)
            if (request.method == "PUT")
                keys << QString::fromUtf8(request.path()).section(QLatin1Char('/'), -1);
        EXPECT_EQ(keys, names);
        // Deletes the records this step wrote under the temporary folder, so the next step starts
        // with none.
        QDir(records.path() + QStringLiteral("/2026-11")).removeRecursively();
    }
}

// While the first meeting's stop is pending, a second meeting starts. The bar shown by the first
// meeting must end up visible only if the second start asks for subtitles.
TEST_F(FunctionImplTest, AMeetingStartedRightAfterASubtitleMeetingShowsTheBarOnlyWhenItAsksForIt) {
    const struct {
        const char* name;
        int flags; // of the second meeting's start
        bool shown;
    } cases[] = {{"the new meeting asks for no subtitles", Flag_On, false},
                 {"the new meeting asks for subtitles", Flag_On | Flag_Subtitle, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nowMs = dayMs();
        http.server.requests.clear();
        Device device;
        device.ident.rawdata = true;
        auto* dispatcher = new FunctionImpl(nullptr, device.context);
        call(dispatcher, HM_Chat, Flag_On | Flag_Subtitle, QStringLiteral("Start Chat"));
        DoubleSubtitleWidget* bar = dispatcher->speakerFunc()->subtitleWidget();
        ASSERT_TRUE(bar->isVisible()) << "the first meeting asked for subtitles";
        // Two seconds of loud audio, so the first meeting has something to save.
        dispatcher->recordDevice()->current()->recording()->append(loudPcm(2 * 32000));
        call(dispatcher, HM_Chat, Flag_Off, QStringLiteral("Stop Chat"));
        // Events run for 100 ms, but the stop's stages are still pending afterwards.
        QTest::qWait(100);
        ASSERT_EQ(dispatcher->workFlow()->state(), 0) << "the stop's stages have not run yet";

        nowMs += 200;
        call(dispatcher, HM_Chat, c.flags, QStringLiteral("Start Chat"));
        ASSERT_EQ(dispatcher->speakerFunc()->meetingStatus(), 0) << "the second meeting started";
        // The first meeting's stop ends and hands it to its save.
        ASSERT_TRUE(testsupport::waitUntil([&] { return saves().size() == 1; }))
            << "the first meeting's record was posted";
        // After the first save, the bar's visibility follows the flags of the second start alone.
        EXPECT_EQ(bar->isVisible(), c.shown);
        if (c.shown) {
            // The new meeting's lines reach the bar.
            lastEngine()->replay(QStringLiteral("the second meeting"), false);
            ASSERT_TRUE(testsupport::waitUntil([&] {
                return bar->textLabel()->text().contains(QStringLiteral("second meeting"));
            }));
        }

        call(dispatcher, HM_Chat, Flag_Off, QStringLiteral("Stop Chat"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !bar->isVisible(); }))
            << "the second meeting's stop hides the bar";
        // Waits until no save thread is running, so the check for running saves in TearDown
        // passes.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return dispatcher->speakerFunc()->runningSaveThreads().isEmpty(); }));
        QDir(records.path() + QStringLiteral("/2026-11")).removeRecursively();
    }
}

} // namespace
