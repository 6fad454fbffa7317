/*
 * Checks the single-row and two-row floating subtitle windows against the setting record their
 * device context points at. Bound wraps a record in a DeviceContext, which each window receives
 * through setContext. The tests then read the labels' text, style sheets and fonts, and sample one
 * rendered pixel near the bottom-left to see whether, and in what colour, the background is
 * painted. Further cases cover eliding long text, the disable flag, the two-row window's labels
 * and buttons, placement along the bottom of a screen area, and the defaults used before any
 * context is set.
 */
#include "form/floating/SubtitleWidget.h"
#include "device/DeviceContext.h"
#include "device/mouse/common/MouseSetting.h"
#include "device/pointer/common/PointerSetting.h"
#include "form/CurrentScreen.h"
#include "form/floating/DoubleSubtitleWidget.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Two hundred words, word0 to word199, joined by single spaces. That is far more than a row can
// show, so the last words survive only if the window keeps the end of the text.
QString longText() {
    QStringList words;
    for (int i = 0; i < 200; ++i)
        words << QStringLiteral("word%1").arg(i);
    return words.join(QLatin1Char(' '));
}

// Renders the widget and reads one pixel two columns in from the left and three rows above the
// bottom edge. Its alpha shows whether the window painted a background at all, and its channels
// show in what colour.
QRgb cornerPixel(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_ARGB32).pixel(2, w.height() - 3);
}

// Gives a setting record a context: the context is owned here, the record is not, so the record
// must outlive both the Bound and any window using it. In each test the record is declared first
// and the window last, so the window is destroyed before either.
struct Bound {
    explicit Bound(BaseSetting* record) {
        context = std::make_unique<DeviceContext>();
        context->setting = record;
    }
    std::unique_ptr<DeviceContext> context;
};

TEST(SubtitleWidgetTest, LongTextKeepsItsNewestWords) {
    PointerSetting setting;
    Bound bound(&setting);
    SubtitleWidget window;
    window.setContext(bound.context.get());
    window.showText(longText());
    const QString shown = window.textLabel()->text();
    // The text row keeps the end of the text and marks the cut with a leading U+2026 character, so
    // the two last words are still whole.
    EXPECT_TRUE(shown.startsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("word198 word199")));
    EXPECT_LT(shown.size(), longText().size());
    // The translation row is elided the same way, independently of the text row.
    window.showTranslatedText(longText());
    EXPECT_TRUE(window.translationLabel()->text().startsWith(QChar(0x2026)));
    EXPECT_TRUE(window.translationLabel()->text().endsWith(QStringLiteral("word199")));
    // A text that fits is set unchanged, with no marker left over from the long one.
    window.showText(QStringLiteral("short"));
    EXPECT_EQ(window.textLabel()->text(), QStringLiteral("short"));
}

TEST(SubtitleWidgetTest, PointerSettingsStyleTheRowsAndPaintTheBackground) {
    PointerSetting setting;
    setting.subtitle_ui_fontSize = 30;
    setting.subtitle_ui_identify_fontColor = QStringLiteral("#112233");
    setting.subtitle_ui_translate_fontColor = QStringLiteral("#445566");
    setting.subtitle_ui_bakColor = QStringLiteral("#0000FF");
    Bound bound(&setting);
    SubtitleWidget window;
    window.setContext(bound.context.get());
    EXPECT_EQ(window.textLabel()->styleSheet(), QStringLiteral("color:#112233;"));
    EXPECT_EQ(window.translationLabel()->styleSheet(), QStringLiteral("color:#445566;"));
    EXPECT_EQ(window.textLabel()->font().pointSize(), 30);
    EXPECT_EQ(window.translationLabel()->font().pointSize(), 30);
    // The corner shows bakColor painted at alpha 125; the blue channel gets 2 of slack for
    // rounding in the translucent render.
    const QRgb corner = cornerPixel(window);
    EXPECT_EQ(qAlpha(corner), 125);
    EXPECT_NEAR(qBlue(corner), 255, 2);

    // Another device name paints nothing.
    setting.deviceName = QStringLiteral("other");
    // No apply call follows the change, yet the next render already reflects it, so painting reads
    // the record's device name each time.
    EXPECT_EQ(qAlpha(cornerPixel(window)), 0);
}

TEST(SubtitleWidgetTest, MouseDeviceKeepsTheFormsStyleAndPaintsNothing) {
    MouseSetting setting;
    Bound bound(&setting);
    SubtitleWidget window;
    // The font is read before setContext so the test can show the mouse record leaves it
    // untouched.
    const QFont before = window.textLabel()->font();
    window.setContext(bound.context.get());
    // Even an explicit applySettings after setContext changes neither the form's style sheets nor
    // its font for a mouse record.
    window.applySettings();
    EXPECT_EQ(window.textLabel()->styleSheet(), QStringLiteral("font: \"Microsoft YaHei UI\";"));
    EXPECT_TRUE(window.translationLabel()->styleSheet().isEmpty());
    EXPECT_EQ(window.textLabel()->font(), before);
    EXPECT_EQ(qAlpha(cornerPixel(window)), 0);
    // The rest of the form: draggable, the logo there but hidden.
    EXPECT_TRUE(window.property("canMove").toBool());
    EXPECT_TRUE(window.logoLabel()->isHidden());
    EXPECT_EQ(window.logoLabel()->size(), QSize(100, 100));
    EXPECT_FALSE(window.logoLabel()->pixmap(Qt::ReturnByValue).isNull());
}

TEST(SubtitleWidgetTest, DisableFlagEmptiesTranslationRows) {
    PointerSetting setting;
    setting.subtitle_ui_identify_disable = true;
    Bound bound(&setting);
    SubtitleWidget single;
    single.setContext(bound.context.get());
    // Old text is placed first so the test shows that the flag clears the row, not merely that it
    // skips writing.
    single.translationLabel()->setText(QStringLiteral("old"));
    single.showTranslatedText(QStringLiteral("new translation"));
    EXPECT_TRUE(single.translationLabel()->text().isEmpty());
    // The flag leaves the recognised-text row working.
    single.showText(QStringLiteral("recognised"));
    EXPECT_EQ(single.textLabel()->text(), QStringLiteral("recognised"));

    DoubleSubtitleWidget meeting;
    meeting.setContext(bound.context.get());
    meeting.secondTextLabel()->setText(QStringLiteral("old"));
    // In the two-row window a translation for channel 1 empties both translationLabel(1) and the
    // second text row.
    meeting.showTranslatedText(1, QStringLiteral("others said"));
    EXPECT_TRUE(meeting.translationLabel(1)->text().isEmpty());
    EXPECT_TRUE(meeting.secondTextLabel()->text().isEmpty());
}

TEST(SubtitleWidgetTest, MeetingWindowRows) {
    PointerSetting setting;
    setting.double_subtitle_ui_fontSize = 20;
    setting.double_subtitle_ui_record_fontColor = QStringLiteral("#ABCDEF");
    setting.double_subtitle_ui_bakColor = QStringLiteral("#FF0000");
    Bound bound(&setting);
    DoubleSubtitleWidget window;
    window.setContext(bound.context.get());
    // All four rows take their colour and point size from the double_subtitle_ui fields of the
    // record.
    for (QLabel* l : {window.textLabel(), window.translationLabel(1), window.translationLabel(0),
                      window.secondTextLabel()}) {
        EXPECT_EQ(l->styleSheet(), QStringLiteral("color:#ABCDEF;"));
        EXPECT_EQ(l->font().pointSize(), 20);
    }
    // Both channel numbers write the same text row; the later call wins.
    window.showText(1, QStringLiteral("loudspeaker"));
    EXPECT_EQ(window.textLabel()->text(), QStringLiteral("loudspeaker"));
    window.showText(0, QStringLiteral("microphone"));
    EXPECT_EQ(window.textLabel()->text(), QStringLiteral("microphone"));
    window.showTranslatedText(1, QStringLiteral("row one"));
    window.showTranslatedText(0, QStringLiteral("row zero"));
    // Channel 7 has no row, so the call is ignored and the other rows keep their text.
    window.showTranslatedText(7, QStringLiteral("no row"));
    EXPECT_EQ(window.translationLabel(1)->text(), QStringLiteral("row one"));
    EXPECT_EQ(window.translationLabel(0)->text(), QStringLiteral("row zero"));
    // Visibility is only meaningful after show, because isVisible is false for every child of a
    // hidden window.
    window.show();
    EXPECT_FALSE(window.translationLabel(0)->isVisible());
    EXPECT_FALSE(window.secondTextLabel()->isVisible());
    EXPECT_FALSE(window.menuButton()->isVisible());
    EXPECT_TRUE(window.exitButton()->isVisible());
    EXPECT_EQ(window.exitButton()->size(), QSize(32, 32));
    EXPECT_EQ(window.exitButton()->text(), QString(QChar(0xEB83)));
    EXPECT_EQ(window.menuButton()->text(), QString(QChar(0xE930)));
    EXPECT_TRUE(window.property("canMove").toBool());
    // The two-row window paints double_subtitle_ui_bakColor at the same alpha of 125.
    const QRgb corner = cornerPixel(window);
    EXPECT_EQ(qAlpha(corner), 125);
    EXPECT_NEAR(qRed(corner), 255, 2);
    // clearText empties all four rows in one call.
    window.clearText();
    for (QLabel* l : {window.textLabel(), window.translationLabel(1), window.translationLabel(0),
                      window.secondTextLabel()})
        EXPECT_TRUE(l->text().isEmpty());
}

TEST(SubtitleWidgetTest, PlacementAtTheBottomOfTheArea) {
    struct Case {
        QRect area;
        QRect single;
        QRect meeting;
    };
    // Each expected rectangle is the area inset 40 px at left and right and set against the area's
    // bottom. In the first case the single window is 1920 - 80 = 1840 wide and 200 high at y = 0 +
    // 1040 - 200 = 840; the meeting window is 160 high at 1040 - 160 = 880. With top 1080 and
    // height 984 the single window starts at 1080 + 984 - 200 = 1864.
    const Case cases[] = {
        // Top 0: the plain results.
        {{0, 0, 1920, 1040}, {40, 840, 1840, 200}, {40, 880, 1840, 160}},
        // A panel of 40 pixels at the top.
        {{0, 40, 1920, 1040}, {40, 880, 1840, 200}, {40, 920, 1840, 160}},
        // A screen below the first one.
        {{0, 1080, 1280, 984}, {40, 1864, 1200, 200}, {40, 1904, 1200, 160}},
        // A screen to the right.
        {{1920, 0, 1024, 768}, {1960, 568, 944, 200}, {1960, 608, 944, 160}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SubtitleWidget::bottomPlacement(c.area), c.single) << c.area.top();
        EXPECT_EQ(DoubleSubtitleWidget::bottomPlacement(c.area), c.meeting) << c.area.top();
    }

    // The meeting window follows the main window's screen.
    const QRect saved = screenAvailableRect;
    screenAvailableRect = QRect(0, 40, 1920, 1040);
    DoubleSubtitleWidget meeting;
    // Top 40 and height 1040 give y = 40 + 1040 - 160 = 920.
    EXPECT_EQ(meeting.geometry(), QRect(40, 920, 1840, 160));
    screenAvailableRect = saved;

    // The plain window uses the screen under the cursor (offscreen: one screen at 0, 0).
    SubtitleWidget single;
    // QRect::bottom is top + height - 1, so this puts the window's last row on the screen's last
    // available row.
    EXPECT_EQ(single.height(), 200);
    EXPECT_EQ(single.y() + single.height() - 1,
              QGuiApplication::primaryScreen()->availableGeometry().bottom());
}

// With no context each window acts as if given a newly made PointerSetting. These are that
// record's defaults, and its translation row is not disabled.
TEST(SubtitleWidgetTest, PaintAndSettingsBeforeAnyContextUseANewPointerRecord) {
    SubtitleWidget single;
    single.applySettings();
    EXPECT_EQ(single.textLabel()->styleSheet(), QStringLiteral("color:#00FF00;"));
    EXPECT_EQ(single.textLabel()->font().pointSize(), 24);
    EXPECT_EQ(qAlpha(cornerPixel(single)), 125);
    single.showTranslatedText(QStringLiteral("shown"));
    EXPECT_EQ(single.translationLabel()->text(), QStringLiteral("shown"));

    DoubleSubtitleWidget meeting;
    meeting.applySettings();
    EXPECT_EQ(meeting.textLabel()->styleSheet(), QStringLiteral("color:#FFFFFF;"));
    EXPECT_EQ(meeting.textLabel()->font().pointSize(), 18);
    EXPECT_EQ(qAlpha(cornerPixel(meeting)), 125);
}

} // namespace
