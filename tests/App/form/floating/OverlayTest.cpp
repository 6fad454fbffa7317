/*
 * Tests the full-screen overlay's three tools on the offscreen screen: the cursor disc, the
 * spotlight and the magnifier. They check how gear steps move the record's cursor radius,
 * spotlight radius or magnifier size through fixed lists, how the magnifier reads its size and
 * ratio from the record, and that the timer tick redraws only after the cursor moves. Each test
 * starts a tool with startFunction and calls releaseTools before starting another. The window
 * flags that keep the overlay from taking input are checked too.
 */
#include "form/floating/Magnifier.h"

#include "BoundOverlay.h"

#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::LogCapture;

/// An overlay bound to a pointer device with a fresh record, on the offscreen screen.
class OverlayTest : public ::testing::Test, protected BoundOverlay {
protected:
    void SetUp() override {
        // Captured log lines are cleared so warnings counted later belong to this test; the cursor
        // at (200, 150) is the base of later position checks.
        LogCapture::instance().clear();
        QCursor::setPos(200, 150);
    }
    void TearDown() override {
        // The overlay is released before the context it is bound to.
        overlay.reset();
        context.reset();
    }

    /// Waits for this many more timer ticks.
    void waitTicks(int count) {
        // The target is relative to the current count, so earlier ticks do not satisfy the wait.
        const int until = overlay->ticks() + count;
        ASSERT_TRUE(testsupport::waitUntil([&] { return overlay->ticks() >= until; }));
    }
};

// One gear step: the tool started, the record field and its starting value, the direction, the
// value expected afterwards, and whether the no-matching-gear warning is logged.
struct GearCase {
    int tool;
    const char* field;
    QVariant start;
    bool up;
    QVariant expected;
    bool warns;
};

TEST_F(OverlayTest, GearsStepWithinTheirListWithoutWrapping) {
    // Gear lists: cursor 25, 50, 100; spotlight 100, 200, 300; magnifier "300*200", "400*266",
    // "600*400". At either end a step stays put. A value in no list warns; stepping up then lands
    // on the first gear (30 → 25, 150 → 100, "600,400" → "300*200"), while stepping down leaves
    // the value unchanged.
    const GearCase cases[] = {
        {ToolCursor, "mKey_cursorRadius", 25, true, 50, false},
        {ToolCursor, "mKey_cursorRadius", 100, true, 100, false},
        {ToolCursor, "mKey_cursorRadius", 25, false, 25, false},
        {ToolCursor, "mKey_cursorRadius", 100, false, 50, false},
        {ToolCursor, "mKey_cursorRadius", 30, true, 25, true},
        {ToolCursor, "mKey_cursorRadius", 30, false, 30, true},
        {ToolSpotlight, "mKey_spotLightRadius", 100, true, 200, false},
        {ToolSpotlight, "mKey_spotLightRadius", 300, true, 300, false},
        {ToolSpotlight, "mKey_spotLightRadius", 100, false, 100, false},
        {ToolSpotlight, "mKey_spotLightRadius", 300, false, 200, false},
        {ToolSpotlight, "mKey_spotLightRadius", 150, true, 100, true},
        {ToolMagnifier, "mKey_magnifierSize", "300*200", true, "400*266", false},
        {ToolMagnifier, "mKey_magnifierSize", "600*400", true, "600*400", false},
        {ToolMagnifier, "mKey_magnifierSize", "300*200", false, "300*200", false},
        {ToolMagnifier, "mKey_magnifierSize", "600*400", false, "400*266", false},
        // Another separator or blanks match no gear.
        {ToolMagnifier, "mKey_magnifierSize", "600 * 400", false, "600 * 400", true},
        {ToolMagnifier, "mKey_magnifierSize", "600,400", true, "300*200", true},
    };
    for (const GearCase& c : cases) {
        const QString field = QLatin1String(c.field);
        setting.setValue(field, c.start);
        overlay->startFunction(c.tool);
        // Cleared after the start so only the step's warning is counted.
        LogCapture::instance().clear();
        if (c.up)
            overlay->gearUp();
        else
            overlay->gearDown();
        EXPECT_EQ(setting.value(field), c.expected)
            << c.field << " " << c.start.toString().toStdString();
        // A step leaves the running tool in place.
        EXPECT_EQ(overlay->currentTool(), c.tool);
        EXPECT_EQ(LogCapture::instance()
                      .matching(QStringLiteral("调节档位时没有找到对应的档位: "))
                      .size(),
                  c.warns ? 1 : 0)
            << c.field << " " << c.start.toString().toStdString();
        overlay->releaseTools();
    }
}

TEST_F(OverlayTest, GearWithoutToolOrContextWritesNothing) {
    // With no tool started the step writes nothing, and the fresh record's defaults remain.
    overlay->gearUp();
    EXPECT_EQ(setting.mKey_cursorRadius, 25);
    EXPECT_EQ(setting.mKey_spotLightRadius, 100);
    EXPECT_EQ(setting.mKey_magnifierSize, QStringLiteral("600*400"));

    // Unbound: the new record's values are used and nothing is written.
    FullScreenWidget unbound;
    unbound.startFunction(ToolMagnifier);
    EXPECT_EQ(unbound.magnifier()->viewSize(), QSize(600, 400));
    unbound.gearDown();
    EXPECT_EQ(unbound.magnifier()->viewSize(), QSize(600, 400));
    unbound.releaseTools();
    unbound.startFunction(ToolSpotlight);
    EXPECT_TRUE(unbound.spotlightReady());
    // The default radius of 100 leaves a point 95 right of the cursor clear.
    EXPECT_EQ(qAlpha(unbound.spotlightImage()->pixel(200 + 95, 150)), 0);
    unbound.releaseTools();
}

TEST_F(OverlayTest, MagnifierTakesItsSizeAndRatioFromTheRecord) {
    struct Case {
        const char* size;
        double ratio;
        QSize view;
        QSize source;
    };
    // Unlike the gear lists, the size accepts "600,400"; "abc" gives no view. The source is the
    // view divided by the ratio and truncated: 400 / 3 = 133 and 266 / 3 = 88.7 → 88; ratios 0 and
    // 0.001 give no source.
    const Case cases[] = {
        {"600*400", 2.0, {600, 400}, {300, 200}},
        {"600,400", 2.0, {600, 400}, {300, 200}},
        {"400*266", 3.0, {400, 266}, {133, 88}},
        {"abc", 2.0, {0, 0}, {0, 0}},
        // A ratio no record should hold: a view without a source, and a warning.
        {"600*400", 0.0, {600, 400}, {0, 0}},
        {"600*400", 0.001, {600, 400}, {0, 0}},
    };
    for (const Case& c : cases) {
        setting.mKey_magnifierSize = QLatin1String(c.size);
        setting.mKey_magnifierRatio = c.ratio;
        overlay->startFunction(ToolMagnifier);
        Magnifier* m = overlay->magnifier();
        EXPECT_EQ(m->mode(), 1);
        EXPECT_EQ(m->viewSize(), c.view) << c.size;
        EXPECT_EQ(m->sourceSize(), c.source) << c.size;
        EXPECT_EQ(m->size(), c.view) << c.size;
        EXPECT_TRUE(m->isVisible());
        overlay->releaseTools();
        EXPECT_FALSE(m->isVisible());
        QCursor::setPos(QCursor::pos() + QPoint(1, 0));
    }
}

TEST_F(OverlayTest, CursorToolShowsASquareOfTwiceTheRadius) {
    // Radius 50 gives a 100 × 100 square centred on (200, 150), so its top-left is (150, 100); the
    // centre is the record's colour and the corner is transparent.
    setting.mKey_cursorRadius = 50;
    setting.mKey_cursorColor = QStringLiteral("#00FF00");
    overlay->startFunction(ToolCursor);
    Magnifier* m = overlay->magnifier();
    EXPECT_EQ(m->mode(), 2);
    EXPECT_EQ(m->size(), QSize(100, 100));
    EXPECT_EQ(m->pos(), QPoint(150, 100));
    const QImage disc = m->grab().toImage();
    EXPECT_EQ(disc.pixel(50, 50), qRgb(0, 255, 0));
    EXPECT_EQ(qAlpha(disc.pixel(1, 1)), 0);

    // A radius step applies at once; the disc follows the cursor.
    overlay->gearUp();
    EXPECT_EQ(m->size(), QSize(200, 200));
    QCursor::setPos(300, 300);
    waitTicks(2);
    EXPECT_EQ(m->pos(), QPoint(200, 200));
    overlay->releaseTools();
}

TEST_F(OverlayTest, TickRedrawsTheSpotlightOnlyWhenTheCursorMoves) {
    overlay->startFunction(ToolSpotlight);
    overlay->show();
    EXPECT_TRUE(overlay->tickTimer().isActive());
    EXPECT_EQ(overlay->tickTimer().interval(), 40);
    // Starting the tool draws once; ticks without cursor movement add no redraws.
    EXPECT_EQ(overlay->spotlightRedraws(), 1);
    EXPECT_EQ(overlay->size(), QGuiApplication::primaryScreen()->geometry().size());
    waitTicks(3);
    EXPECT_EQ(overlay->spotlightRedraws(), 1);

    QCursor::setPos(250, 150);
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlay->spotlightRedraws() == 2; }));
    // At radius 100, a point 90 right of the new cursor is clear.
    EXPECT_EQ(qAlpha(overlay->spotlightImage()->pixel(250 + 90, 150)), 0);
    waitTicks(3);
    EXPECT_EQ(overlay->spotlightRedraws(), 2);

    // A radius step keeps the old drawing until the cursor moves.
    overlay->gearUp();
    EXPECT_EQ(setting.mKey_spotLightRadius, 200);
    EXPECT_EQ(overlay->spotlightRedraws(), 2);
    EXPECT_EQ(qAlpha(overlay->spotlightImage()->pixel(250 + 150, 150)), 150);
    QCursor::setPos(251, 150);
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlay->spotlightRedraws() == 3; }));
    EXPECT_EQ(qAlpha(overlay->spotlightImage()->pixel(251 + 150, 150)), 0);

    // Release and restart without a move draws again.
    overlay->releaseTools();
    // Release and hide stop the timer and drop the image; the restart draws at once, making 4
    // without a move.
    overlay->hide();
    EXPECT_FALSE(overlay->tickTimer().isActive());
    EXPECT_EQ(overlay->spotlightImage(), nullptr);
    overlay->startFunction(ToolSpotlight);
    EXPECT_EQ(overlay->spotlightRedraws(), 4);
    EXPECT_TRUE(overlay->spotlightReady());
    overlay->releaseTools();
}

TEST_F(OverlayTest, MagnifierRebuildsItsViewOnlyWhenTheCursorMoves) {
    overlay->startFunction(ToolMagnifier);
    Magnifier* m = overlay->magnifier();
    const int frames = m->zoomFrames();
    // Starting the magnifier already builds one zoomed view and takes a screen grab.
    EXPECT_TRUE(m->zoomReady());
    ASSERT_NE(overlay->screenGrab(), nullptr);
    waitTicks(3);
    EXPECT_EQ(m->zoomFrames(), frames);
    QCursor::setPos(260, 170);
    ASSERT_TRUE(testsupport::waitUntil([&] { return m->zoomFrames() == frames + 1; }));
    // The view is centred on the cursor: its top-left is the cursor minus half of 600 × 400.
    EXPECT_EQ(m->pos(), QPoint(260 - 300, 170 - 200));
    EXPECT_EQ(m->zoomedPicture().size(), QSize(600, 400));
    overlay->releaseTools();
    // Release drops the screen grab.
    EXPECT_EQ(overlay->screenGrab(), nullptr);
}

TEST_F(OverlayTest, ManyStartsLeaveOneTickPerTimeout) {
    for (int i = 0; i < 10; ++i) {
        // Ten starts cycle tools 0, 1, 2 with a release after every odd one.
        overlay->startFunction(i % 3);
        if (i % 2)
            overlay->releaseTools();
    }
    overlay->startFunction(ToolCursor);
    QSignalSpy timeouts(&overlay->tickTimer(), &QTimer::timeout);
    const int before = overlay->ticks();
    ASSERT_TRUE(testsupport::waitUntil([&] { return timeouts.count() >= 5; }));
    // Each timeout ran the tick once: the connection was made by the first start only.
    EXPECT_EQ(overlay->ticks() - before, timeouts.count());
    overlay->releaseTools();
}

TEST_F(OverlayTest, OverlayIsMadeHiddenAndTakesNoInput) {
    // Before any start the overlay is hidden and no tool runs; both it and the magnifier pass
    // input through and never take focus.
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(overlay->windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(overlay->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(overlay->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(overlay->currentTool(), int(ToolNone));
    overlay->startFunction(ToolCursor);
    Magnifier* m = overlay->magnifier();
    EXPECT_TRUE(m->windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(m->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(m->testAttribute(Qt::WA_ShowWithoutActivating));
    overlay->releaseTools();
}

} // namespace
