// The meeting helper with the real record store, its float ball's page events and buttons,
// against a recording main window, a fake dispatcher and captured toasts.

#include "MeetingFixture.h"

#include "RunEnv.h"
#include "form/floating/FloatBall.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/common/DeviceHardwareInfo.h"

#include "form/floating/DoubleSubtitleWidget.h"
#include "form/floating/TextWidget.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>

namespace {

// Replaces the real dispatcher and records each call as type/flags-in-hex/message, for example
// "22/202/stop chat".
class FakeDispatcher : public FunctionImpl {
public:
    explicit FakeDispatcher(DeviceContext* context) : FunctionImpl(nullptr, context) {}
    void invokeFunction(PelorinActionType type, PelorinFunctionFlags flags,
                        const QString& msg) override {
        calls << QStringLiteral("%1/%2/%3").arg(int(type)).arg(int(flags), 0, 16).arg(msg);
    }
    QStringList calls;
};

// A meeting start in seconds, which also becomes the stored row's createTime. Offsets such as +5
// and +9 give each extra meeting its own row.
constexpr qint64 kStart = 1794477600;

// Fetches up to 100 rows from page 1 and sorts them by id. The two-meeting test relies on the
// meeting started first having the smaller id.
QList<RecordDataVO> rows() {
    QList<RecordDataVO> all;
    QxDbClient::instance()->fetchRecordPage(all, 100, 1, 0, QString());
    std::sort(all.begin(), all.end(),
              [](const RecordDataVO& a, const RecordDataVO& b) { return a.id < b.id; });
    return all;
}

class MeetingHelperTest : public meetingtest::MeetingFixture {
protected:
    void SetUp() override {
        MeetingFixture::SetUp();
        // Registers the recording window as the main window, so that calls the helper makes by
        // name are logged there.
        AppHelper::instance()->setMainWindow(&window);
    }
    void TearDown() override {
        // Tests point currentDevice at devices that die with the test, and a test that fails
        // midway can leave the store read-only, so both are reset here.
        RunEnv::currentDevice = nullptr;
        QxDbClient::instance()->execute(QStringLiteral("PRAGMA query_only = OFF"));
        MeetingFixture::TearDown();
    }
    /// The meeting events the ball passed to the page: (kind, json).
    QList<testsupport::MainWindowCall> events() const { return window.calls("onMeetingVoice"); }
    // Formats each page event as "kind json" so a whole run can be compared as one list.
    QStringList pageTexts() const {
        QStringList texts;
        for (const auto& e : events())
            texts << QStringLiteral("%1 %2").arg(e.arg<int>(0)).arg(e.arg<QString>(1));
        return texts;
    }

    static QStringList errors(const char* text) {
        return testsupport::LogCapture::instance().matching(QString::fromLatin1(text),
                                                            QsLogging::ErrorLevel);
    }

    /// The main window's face the float ball calls by name, a widget with the ball's signal.
    testsupport::MainWindowWidget window{
        testsupport::MainWindowFace().declaring({"triggerFloatBallShow(bool)"}),
        {"onMeetingVoice(int,QString)", "showWin()"}};
    MeetingHelper helper;
};

// Status goes 0 at the start, 1 on text, 2 at the stop and 3 at the save. Each step sends the page
// an event of that kind.
TEST_F(MeetingHelperTest, EachEventReachesTheMeetingPageAsJson) {
    helper.startMeeting(kStart, QStringLiteral("Weekly"));
    EXPECT_EQ(helper.status, 0);
    helper.onMeetingText(QStringLiteral("first"));
    helper.onMeetingText(QStringLiteral("a \"quote\" \\ and\nline"));
    EXPECT_EQ(helper.status, 1);
    helper.stopMeeting();
    EXPECT_EQ(helper.status, 2);
    helper.saveRecord(QStringLiteral("/rec/a.wav"), QStringLiteral("[]"), 62,
                      QStringLiteral("code-7"), QStringLiteral("oss/a"), kStart);
    EXPECT_EQ(helper.status, 3);
    EXPECT_EQ(helper.duration(), 62);

    const QString base = QStringLiteral("\"timestamp\":1794477600,\"title\":\"Weekly\"}");
    // content holds only the latest text, not the texts joined together. duration, filePath and id
    // stay at their defaults until the save fills them with 62, the path and the code. The oss
    // path never appears in the JSON.
    EXPECT_EQ(
        pageTexts(),
        (QStringList{
            "0 {\"content\":\"\",\"duration\":0,\"filePath\":\"\",\"id\":\"\",\"status\":0," + base,
            "1 {\"content\":\"first\",\"duration\":0,\"filePath\":\"\",\"id\":\"\","
            "\"status\":1," +
                base,
            "1 {\"content\":\"a \\\"quote\\\" \\\\ and\\nline\",\"duration\":0,"
            "\"filePath\":\"\",\"id\":\"\",\"status\":1," +
                base,
            "2 {\"content\":\"a \\\"quote\\\" \\\\ and\\nline\",\"duration\":0,"
            "\"filePath\":\"\",\"id\":\"\",\"status\":2," +
                base,
            "3 {\"content\":\"a \\\"quote\\\" \\\\ and\\nline\",\"duration\":62,"
            "\"filePath\":\"/rec/a.wav\",\"id\":\"code-7\",\"status\":3," +
                base,
        }));
    // Parsing the third event proves the escaped quote, backslash and newline come back as the
    // original text.
    const QJsonObject parsed =
        QJsonDocument::fromJson(events().value(2).arg<QString>(1).toUtf8()).object();
    EXPECT_EQ(parsed.value("content").toString(), "a \"quote\" \\ and\nline");
    // The panel collects the texts; the stop empties and hides it with the ball.
    EXPECT_FALSE(helper.floatBall()->isVisible());
    EXPECT_FALSE(helper.floatBall()->timer()->isActive());
}

// The start inserts one row with status 1, the start time and an empty duration. The save updates
// that same row, so there is still one, to status 2 and stores the duration as the text "125".
TEST_F(MeetingHelperTest, RowIsMadeAtTheStartAndCompletedAtTheSave) {
    helper.startMeeting(kStart, QStringLiteral("Weekly"));
    QList<RecordDataVO> stored = rows();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].status, 1);
    EXPECT_EQ(stored[0].createTime, kStart);
    EXPECT_EQ(stored[0].title, "Weekly");
    EXPECT_EQ(stored[0].deleteFlag, 0);
    EXPECT_TRUE(stored[0].duration.isEmpty());

    helper.stopMeeting();
    helper.saveRecord(QStringLiteral("/rec/a.wav"), QStringLiteral("[\"hi\"]"), 125,
                      QStringLiteral("code-7"), QStringLiteral("oss/a"), kStart);
    stored = rows();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].status, 2);
    EXPECT_EQ(stored[0].duration, "125");
    EXPECT_EQ(stored[0].content, "[\"hi\"]");
    EXPECT_EQ(stored[0].code, "code-7");
    EXPECT_EQ(stored[0].filePath, "/rec/a.wav");
    EXPECT_EQ(stored[0].ossPath, "oss/a");
    EXPECT_EQ(stored[0].title, "Weekly");
}

// Both meetings share kStart, yet each save completes its own row in start order. The first save
// fills "first" and the second fills "second".
TEST_F(MeetingHelperTest, TwoMeetingsInOneSecondKeepTwoRows) {
    helper.startMeeting(kStart, QStringLiteral("first"));
    helper.stopMeeting();
    helper.startMeeting(kStart, QStringLiteral("second"));
    helper.stopMeeting();
    helper.saveRecord(QStringLiteral("/rec/1.wav"), QStringLiteral("one"), 1, QString(), QString(),
                      kStart);
    helper.saveRecord(QStringLiteral("/rec/2.wav"), QStringLiteral("two"), 2, QString(), QString(),
                      kStart);
    const QList<RecordDataVO> stored = rows();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].title, "first");
    EXPECT_EQ(stored[0].content, "one");
    EXPECT_EQ(stored[0].status, 2);
    EXPECT_EQ(stored[1].title, "second");
    EXPECT_EQ(stored[1].content, "two");
    EXPECT_EQ(stored[1].status, 2);
}

TEST_F(MeetingHelperTest, StoreErrorsAreLoggedAndThePageStillLoadsTheRecording) {
    // A read-only store makes the insert at the start fail. The failure is logged once as an error
    // and once as a statistics event with the same words.
    ASSERT_TRUE(QxDbClient::instance()->execute(QStringLiteral("PRAGMA query_only = ON")));
    helper.startMeeting(kStart, QStringLiteral("Weekly"));
    EXPECT_EQ(errors("insert failed for the meeting started at").size(), 1);
    // The same words go to the statistics as an error event.
    EXPECT_EQ(logLines("send eror event to statistic:")
                  .filter("meeting record not stored: insert failed")
                  .size(),
              1);
    helper.stopMeeting();
    // With no row to update, the save logs the miss but still reaches status 3 and sends the page
    // a kind-3 event.
    helper.saveRecord(QStringLiteral("/rec/a.wav"), QString(), 3, QString(), QString(), kStart);
    EXPECT_FALSE(errors("no stored row for the meeting").isEmpty());
    EXPECT_EQ(helper.status, 3);
    ASSERT_FALSE(events().isEmpty());
    EXPECT_EQ(events().last().arg<int>(0), 3);
    EXPECT_TRUE(events().last().arg<QString>(1).contains("\"status\":3"));
    QxDbClient::instance()->execute(QStringLiteral("PRAGMA query_only = OFF"));
    EXPECT_TRUE(rows().isEmpty());

    // A row removed before the save: the fetch fails, logged the same way.
    helper.startMeeting(kStart + 5, QStringLiteral("gone"));
    // The row is deleted after the start, so the save's fetch finds nothing.
    QxDbClient::instance()->deleteByCreateTime(kStart + 5);
    helper.saveRecord(QStringLiteral("/rec/b.wav"), QString(), 3, QString(), QString(), kStart + 5);
    EXPECT_FALSE(errors("fetch failed for row").isEmpty());
    EXPECT_EQ(helper.status, 3);

    // A store that turns read-only during the meeting: the update fails, logged the same way,
    // and the row keeps its start.
    helper.startMeeting(kStart + 9, QStringLiteral("late"));
    // Only the update fails here, so the row keeps the status 1 and empty content written at the
    // start.
    ASSERT_TRUE(QxDbClient::instance()->execute(QStringLiteral("PRAGMA query_only = ON")));
    helper.saveRecord(QStringLiteral("/rec/c.wav"), QStringLiteral("late text"), 4, QString(),
                      QString(), kStart + 9);
    EXPECT_FALSE(errors("update failed for row").isEmpty());
    EXPECT_EQ(helper.status, 3);
    EXPECT_EQ(events().last().arg<int>(0), 3);
    QxDbClient::instance()->execute(QStringLiteral("PRAGMA query_only = OFF"));
    RecordDataVO late;
    ASSERT_TRUE(QxDbClient::instance()->fetchByCreateTime(late, kStart + 9));
    EXPECT_EQ(late.status, 1);
    EXPECT_TRUE(late.content.isEmpty());
}

// onShowBall(true) shows the ball only while the status is 0 or 1. Before any meeting, after the
// stop and after the save, it stays hidden. Starting a meeting does not show the ball by itself.
TEST_F(MeetingHelperTest, BallShowsWhileTheMeetingStartsOrRuns) {
    FloatBall* ball = helper.floatBall();
    helper.onShowBall(true);
    EXPECT_FALSE(ball->isVisible());
    helper.startMeeting(kStart, QStringLiteral("Weekly"));
    EXPECT_FALSE(ball->isVisible());
    helper.onShowBall(true);
    EXPECT_TRUE(ball->isVisible());
    helper.onShowBall(false);
    EXPECT_FALSE(ball->isVisible());
    helper.onMeetingText(QStringLiteral("text"));
    window.emitSignal("triggerFloatBallShow(bool)", true);
    helper.onShowBall(true);
    EXPECT_TRUE(ball->isVisible());
    helper.stopMeeting();
    EXPECT_FALSE(ball->isVisible());
    helper.onShowBall(true);
    EXPECT_FALSE(ball->isVisible());
    helper.saveRecord(QStringLiteral("/rec/a.wav"), QString(), 3, QString(), QString(), kStart);
    ASSERT_EQ(helper.status, 3);
    helper.onShowBall(true);
    EXPECT_FALSE(ball->isVisible());
}

TEST_F(MeetingHelperTest, PowerButtonStopsOrPointsToTheVoiceKey) {
    const QString toast = QStringLiteral("请单击鼠标语音键关闭录音!");
    struct Case {
        const char* input;
        int model;
        bool dispatcher;
        bool toast;
        bool stopped;
    };
    // A toast appears only for model 1500 with the first two input names, and that case neither
    // stops nor shows the main window. The other cases with a dispatcher send type 22 with flags
    // 0x202, whose binary form 1000000010 is the logged value, and then show the main window.
    // Without a dispatcher a warning is logged instead.
    const Case cases[] = {
        {"Vantry Microphone", 1500, true, true, false},
        {"rawdata input", 1500, true, true, false},
        {"VANTRY", 2000, true, false, true},
        {"USB headset", 1500, true, false, true},
        {"Vantry Microphone", 2000, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            qPrintable(QStringLiteral("%1 %2 %3").arg(c.input).arg(c.model).arg(c.dispatcher)));
        auto device = std::make_unique<DeviceContext>();
        device->setting = &setting;
        setting.audio_input_device = QString::fromLatin1(c.input);
        device->device = new DeviceHardwareInfo();
        device->device->setModelCode(c.model);
        FakeDispatcher* dispatcher = c.dispatcher ? new FakeDispatcher(device.get()) : nullptr;
        RunEnv::currentDevice = device.get();
        // Toasts, logs and window calls are drained before each click so every count belongs to
        // this case alone.
        takeToasts();
        testsupport::LogCapture::instance().clear();
        window.clear();

        helper.floatBall()->powerButton()->click();
        const QList<meetingtest::Toast> shown = takeToasts();
        EXPECT_EQ(shown.size(), c.toast ? 1 : 0);
        if (c.toast && !shown.isEmpty()) {
            EXPECT_EQ(shown[0].text, toast);
            EXPECT_EQ(shown[0].level, 0);
        }
        if (dispatcher) {
            EXPECT_EQ(dispatcher->calls,
                      c.stopped ? QStringList{"22/202/stop chat"} : QStringList());
        } else {
            EXPECT_FALSE(testsupport::LogCapture::instance()
                             .matching("no function dispatcher", QsLogging::WarnLevel)
                             .isEmpty());
        }
        EXPECT_EQ(window.count("showWin"), c.toast ? 0 : 1);
        if (!c.toast) {
            EXPECT_EQ(logLines("stop chating , flags -   1000000010").size(), 1);
        }
        // The device dies at the end of the iteration, so the global pointer and the borrowed
        // setting are cleared first.
        RunEnv::currentDevice = nullptr;
        device->setting = nullptr;
    }
    // With no current device, the power button only shows the main window without a toast, and the
    // scale button does the same.
    window.clear();
    helper.floatBall()->powerButton()->click();
    EXPECT_EQ(window.count("showWin"), 1);
    EXPECT_TRUE(takeToasts().isEmpty());
    helper.floatBall()->scaleButton()->click();
    EXPECT_EQ(window.count("showWin"), 2);
}

// With a meeting function present, each click makes the setting the opposite of the subtitle
// widget's new visibility. Showing the widget sets double_subtitle_ui_disable to false, and hiding
// it sets the flag back to true.
TEST_F(MeetingHelperTest, SubtitleButtonFollowsTheSettingAndInvertsIt) {
    // Without a current device, or without its settings, nothing happens.
    helper.floatBall()->subtitleButton()->click();
    RunEnv::currentDevice = context.get();
    context->setting = nullptr;
    helper.floatBall()->subtitleButton()->click();
    context->setting = &setting;

    // Without a meeting function only the setting flips.
    setting.double_subtitle_ui_disable = false;
    helper.floatBall()->subtitleButton()->click();
    EXPECT_TRUE(setting.double_subtitle_ui_disable);

    SpeakerFuncImpl& meeting = make();
    ASSERT_EQ(context->speakerFunc, &meeting);
    helper.floatBall()->subtitleButton()->click();
    EXPECT_TRUE(meeting.subtitleWidget()->isVisible());
    EXPECT_FALSE(setting.double_subtitle_ui_disable);
    helper.floatBall()->subtitleButton()->click();
    EXPECT_FALSE(meeting.subtitleWidget()->isVisible());
    EXPECT_TRUE(setting.double_subtitle_ui_disable);
}

// Starting a meeting shows a hidden main window, puts the title on the text panel and starts the
// ball's one-second timer.
TEST_F(MeetingHelperTest, StartBringsAHiddenMainWindowBack) {
    window.hide();
    helper.startMeeting(kStart, QStringLiteral("Weekly"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(helper.floatBall()->textWidget()->titleLabel()->text(), "Weekly");
    EXPECT_TRUE(helper.floatBall()->timer()->isActive());
}

} // namespace
