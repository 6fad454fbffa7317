// The float ball, its dot and its text panel on the offscreen platform.

#include "form/floating/FloatBall.h"
#include "device/DeviceServices.h"
#include "form/CurrentScreen.h"
#include "form/floating/FloatBallRecord.h"
#include "form/floating/RecordLabel.h"
#include "form/floating/TextWidget.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// Tests replace the global clock with lambdas that capture their own locals, so TearDown must
// restore it or later code would call a lambda whose captures are gone. TearDown also puts back
// the cursor and clears the screen area that the placement test overrides.
class FloatBallTest : public ::testing::Test {
protected:
    void SetUp() override { savedClock = DeviceServices::instance().currentMSecs; }
    void TearDown() override {
        DeviceServices::instance().currentMSecs = savedClock;
        QCursor::setPos(0, 0);
        screenAvailableRect = QRect();
    }
    DeviceServices::Clock savedClock;
};

// The record prints compact JSON with its keys in alphabetical order. The defaults are empty
// strings, a duration of 0, and -1 for both status and timestamp. Content with quotes, a backslash
// and a newline must parse back unchanged.
TEST_F(FloatBallTest, RecordIsCompactJsonWithSortedKeys) {
    FloatBallRecord record;
    EXPECT_EQ(record.toJson(), R"({"content":"","duration":0,"filePath":"","id":"","status":-1,)"
                               R"("timestamp":-1,"title":""})");
    record.content = QStringLiteral("he said \"stop\" \\ then\nleft");
    record.timestamp = 1794477600;
    record.duration = 61;
    const QJsonObject parsed = QJsonDocument::fromJson(record.toJson().toUtf8()).object();
    EXPECT_EQ(parsed.value("content").toString(), record.content);
    EXPECT_EQ(parsed.value("timestamp").toVariant().toLongLong(), 1794477600);
    EXPECT_EQ(parsed.value("duration").toInt(), 61);
    record.reset();
    EXPECT_EQ(record.status, -1);
    EXPECT_TRUE(record.content.isEmpty());
}

TEST_F(FloatBallTest, TimerShowsUnwrappedHoursAndBlinks) {
    FloatBall ball;
    qint64 nowMs = 0;
    // The clock lambda reads nowMs by reference, so each case only has to set nowMs before calling
    // onTimer.
    DeviceServices::instance().currentMSecs = [&] { return nowMs; };
    ball.onStartMeeting(1000);
    EXPECT_TRUE(ball.timer()->isActive());
    EXPECT_EQ(ball.timer()->interval(), 1000);
    struct Case {
        qint64 elapsed;
        const char* text;
    };
    // The start is 1000 s and nowMs is (1000 + elapsed) * 1000 ms. So 3723 s is 1 h 2 min 3 s and
    // shows as 01:02:03, while 90000 s shows as 25:00:00 and does not wrap to a new day. Zero
    // comes after 90000, which shows that the text depends only on the current time minus the
    // start.
    const Case cases[] = {{3723, "录音中: 01:02:03"},
                          {90000, "录音中: 25:00:00"},
                          {0, "录音中: 00:00:00"},
                          {86399, "录音中: 23:59:59"}};
    int status = ball.recordingLabel()->statusOn();
    for (const Case& c : cases) {
        nowMs = (1000 + c.elapsed) * 1000;
        ball.onTimer();
        EXPECT_EQ(ball.durationLabel()->text(), QString::fromUtf8(c.text));
        // Each tick flips the dot between its two states, so after any tick statusOn is 1 minus
        // its value before that tick.
        EXPECT_EQ(ball.recordingLabel()->statusOn(), 1 - status);
        status = ball.recordingLabel()->statusOn();
    }
}

// When on, the dot paints a solid disc of the given colour at its centre. Off and any other value
// such as 2 paint the same image, and the faint outer ring at (10, 1) is the same in both.
TEST_F(FloatBallTest, DotPaintsTheSolidDiscOnlyWhileOn) {
    RecordLabel dot;
    dot.resize(20, 20);
    dot.setStatusOn(1);
    const QImage on = dot.grab().toImage();
    dot.setStatusOn(0);
    const QImage off = dot.grab().toImage();
    dot.setStatusOn(2);
    const QImage other = dot.grab().toImage();
    EXPECT_EQ(on.pixelColor(10, 10), QColor("#E50040"));
    // Off: only the faint disc over the label's ground, which shows in the corner.
    EXPECT_NE(off.pixelColor(10, 10), on.pixelColor(10, 10));
    EXPECT_NE(off.pixelColor(10, 10), off.pixelColor(0, 0));
    EXPECT_EQ(off, other);
    // The faint ring around the solid disc is in both.
    EXPECT_EQ(on.pixelColor(10, 1), off.pixelColor(10, 1));
}

// The ball's right edge sits 40 px inside the area's right edge, and its bottom sits at the area's
// vertical middle. For the overridden area, right() is 1919 and half of 1040 is 520, so y = 1600 -
// height.
TEST_F(FloatBallTest, PlacedRightOfTheScreenJustAboveItsMiddle) {
    FloatBall ball;
    DeviceServices::instance().currentMSecs = [] { return qint64(0); };
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ball.onStartMeeting(0);
    EXPECT_EQ(ball.pos(),
              QPoint(area.right() - (ball.width() - 1) - 40,
                     area.top() + (area.bottom() - area.top() + 1) / 2 - ball.height()));
    // A screen that does not start at 0: the ball stays on it.
    screenAvailableRect = QRect(0, 1080, 1920, 1040);
    // The cursor is moved off every screen, yet the position still comes from the overridden area.
    // The start also leaves the ball hidden.
    QCursor::setPos(50000, 50000);
    ball.onStartMeeting(0);
    EXPECT_EQ(ball.pos(), QPoint(1919 - (ball.width() - 1) - 40, 1080 + 520 - ball.height()));
    EXPECT_FALSE(ball.isVisible());
}

// The shown state is one flag for every ball, not a per-ball field. The first click on first turns
// it on. The click on second turns it off, so second's labels hide. The next click on first turns
// it on again.
TEST_F(FloatBallTest, DurationAndSubtitleButtonToggleWithOneProgramWideFlag) {
    FloatBall first;
    FloatBall second;
    first.show();
    second.show();
    first.onClicked();
    EXPECT_TRUE(first.durationLabel()->isVisible());
    EXPECT_TRUE(first.subtitleButton()->isVisible());
    second.onClicked();
    EXPECT_FALSE(second.durationLabel()->isVisible());
    EXPECT_FALSE(second.subtitleButton()->isVisible());
    first.onClicked();
    EXPECT_TRUE(first.durationLabel()->isVisible());
    EXPECT_TRUE(first.scaleButton()->isVisible());
}

TEST_F(FloatBallTest, TextPanelHeightFollowsTheText) {
    // Width 400 is the widest text that keeps 88 px. One pixel more gives 126, and width 1000
    // gives 164.
    EXPECT_EQ(TextWidget::heightFor(QRect(0, 0, 1000, 20)), 164);
    EXPECT_EQ(TextWidget::heightFor(QRect(0, 0, 400, 20)), 88);
    EXPECT_EQ(TextWidget::heightFor(QRect(0, 0, 401, 20)), 126);

    TextWidget panel;
    EXPECT_EQ(panel.width(), 400);
    const QString text = QString(300, QLatin1Char('w'));
    panel.setText(text);
    // setText sizes both the panel and its edit from the bounding rect of the text in the edit's
    // own font.
    const int expected =
        TextWidget::heightFor(QFontMetrics(panel.textEdit()->font()).boundingRect(text));
    EXPECT_EQ(panel.height(), expected);
    EXPECT_EQ(panel.textEdit()->height(), expected);
    EXPECT_EQ(panel.textEdit()->toPlainText(), text);
    // Clearing the text leaves the height where it was.
    panel.setText(QString());
    EXPECT_EQ(panel.textEdit()->toPlainText(), "");
    EXPECT_EQ(panel.height(), expected);

    // appendText adds text with no separator, so " two" carries its own space.
    panel.appendText(QStringLiteral("one"));
    panel.appendText(QStringLiteral(" two"));
    EXPECT_EQ(panel.textEdit()->toPlainText(), "one two");
    panel.setTitle(QStringLiteral("Weekly"));
    EXPECT_EQ(panel.titleLabel()->text(), "Weekly");
    EXPECT_TRUE(panel.textEdit()->isReadOnly());
    EXPECT_TRUE(panel.property("canMove").toBool());
}

} // namespace
