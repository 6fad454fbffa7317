/*
 * Tests the recording volume strip: the elapsed-time text built from a record's start time, how a
 * level fills the 20-step meter, and the dialog's fixed size, opacity, meter look and label
 * placement.
 */
#include "form/floating/RecordVolumeDialog.h"
#include "logic/client/AudioRecordVO.h"
#include "qui/control/BarVolume.h"

#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// Start times are written in this format, and now in the first test is parsed with it.
const QString kFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

TEST(RecordVolumeDialogTest, ElapsedTimeWithoutLeadingZeros) {
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01 12:00:00"), kFormat);
    struct Case {
        qint64 secondsAgo;
        const char* shown;
    };
    // 3907 s is 1 h 5 min 7 s, with no leading zeros; hours do not wrap at a day, so 90061 s reads
    // 25 : 1 : 1.
    const Case cases[] = {
        {3907, "1 : 5 : 7"},
        {0, "0 : 0 : 0"},
        {59, "0 : 0 : 59"},
        {3600 * 25 + 61, "25 : 1 : 1"},
    };
    for (const Case& c : cases) {
        const QString start = now.addSecs(-c.secondsAgo).toString(kFormat);
        EXPECT_EQ(RecordVolumeDialog::elapsedText(start, now),
                  QStringLiteral("<font color=white>%1</font>").arg(QLatin1String(c.shown)));
    }
    // An empty, unparseable or differently formatted start shows zero time.
    for (const char* bad : {"", "yesterday", "2026/03/01 11:00:00"})
        EXPECT_EQ(RecordVolumeDialog::elapsedText(QLatin1String(bad), now),
                  QStringLiteral("<font color=white>0 : 0 : 0</font>"))
            << bad;
}

TEST(RecordVolumeDialogTest, LevelsFillTheMeterAndLoudOnesHoldItFull) {
    RecordVolumeDialog dialog;
    struct Case {
        int db;
        int value;
    };
    // The expected value is the level divided by five, truncated and held within 0 to 20: 99 → 19,
    // 50 → 10, 4 → 0, while 120 → 20 and -30 → 0.
    const Case cases[] = {{0, 0}, {4, 0}, {99, 19}, {100, 20}, {120, 20}, {50, 10}, {-30, 0}};
    for (const Case& c : cases) {
        dialog.recordingVol(c.db);
        EXPECT_EQ(dialog.volume(), c.value) << c.db;
    }
}

TEST(RecordVolumeDialogTest, RecordingShowsTheStripTimeAndLevel) {
    RecordVolumeDialog dialog;
    AudioRecordVO record;
    const QDateTime now = QDateTime::currentDateTime();
    record.recordTime = now.addSecs(-3907).toString(kFormat);
    // Showing a record sets both the time label and the meter.
    dialog.recording(&record, 120);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.volume(), 20);
    // The clock may pass a second boundary between the two reads.
    const QString shown = dialog.timeLabel()->text();
    EXPECT_TRUE(shown == QStringLiteral("<font color=white>1 : 5 : 7</font>") ||
                shown == QStringLiteral("<font color=white>1 : 5 : 8</font>"))
        << shown.toStdString();
    record.recordTime = QStringLiteral("not a time");
    dialog.recording(&record, 99);
    EXPECT_EQ(dialog.timeLabel()->text(), QStringLiteral("<font color=white>0 : 0 : 0</font>"));
    EXPECT_EQ(dialog.volume(), 19);
    // A null record still updates the meter: 10 → 2.
    dialog.recording(nullptr, 10);
    EXPECT_EQ(dialog.volume(), 2);
}

TEST(RecordVolumeDialogTest, FormAndMeter) {
    RecordVolumeDialog dialog;
    EXPECT_EQ(dialog.size(), QSize(252, 62));
    EXPECT_TRUE(dialog.property("canMove").toBool());
    EXPECT_DOUBLE_EQ(dialog.windowOpacity(), 0.8);
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    BarVolume* meter = dialog.meter();
    // The meter draws 20 steps with 5-pixel gaps and padding, square corners and a blue gradient.
    EXPECT_EQ(meter->geometry(), QRect(10, 34, 231, 24));
    EXPECT_EQ(meter->step(), 20);
    EXPECT_EQ(meter->space(), 5);
    EXPECT_EQ(meter->padding(), 5);
    EXPECT_EQ(meter->radius(), 0);
    EXPECT_EQ(meter->barColorStart(), QColor(QStringLiteral("#0000BD")));
    EXPECT_EQ(meter->barColorEnd(), QColor(QStringLiteral("#0000FF")));
    EXPECT_EQ(dialog.timeLabel()->geometry(), QRect(10, 5, 131, 31));
    EXPECT_FALSE(QPixmap(QStringLiteral(":/resource/image/volumebg.png")).isNull());
}

} // namespace
