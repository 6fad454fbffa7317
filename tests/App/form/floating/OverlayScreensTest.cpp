// The overlay across screens on the offscreen platform: a second screen of our own beside the
// offscreen one, which also changes its resolution, so the screen changes run without an X
// server that can place two screens side by side.
#include "form/floating/Magnifier.h"

#include "BoundOverlay.h"
#include "support/TestSupport.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <qpa/qplatformscreen.h>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

/// A screen whose whole-screen grab is one colour, so a test can tell which screen was grabbed.
class ColourScreen : public QPlatformScreen {
public:
    ColourScreen(const QRect& geometry, QColor colour) : m_geometry(geometry), m_colour(colour) {}
    QRect geometry() const override { return m_geometry; }
    int depth() const override { return 32; }
    QImage::Format format() const override { return QImage::Format_RGB32; }
    QPixmap grabWindow(WId, int, int, int, int) const override {
        QPixmap picture(m_geometry.size());
        picture.fill(m_colour);
        return picture;
    }
    /// A new resolution at the same place, as a display settings change gives.
    void resize(const QSize& size) {
        m_geometry.setSize(size);
        QWindowSystemInterface::handleScreenGeometryChange(screen(), m_geometry, m_geometry);
        QWindowSystemInterface::flushWindowSystemEvents();
    }

private:
    QRect m_geometry;
    QColor m_colour;
};

class OverlayScreensTest : public ::testing::Test, protected BoundOverlay {
protected:
    void SetUp() override {
        first = QGuiApplication::primaryScreen();
        const QRect g = first->geometry();
        side = new ColourScreen(QRect(g.right() + 1, 0, 640, 480), QColor(10, 120, 230));
        QWindowSystemInterface::handleScreenAdded(side);
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        second = side->screen();
        origin = second->geometry().topLeft();
        QCursor::setPos(200, 150);
    }
    void TearDown() override {
        overlay.reset();
        context.reset();
        QCursor::setPos(200, 150);
        QWindowSystemInterface::handleScreenRemoved(side);
    }

    QScreen* first = nullptr;
    QScreen* second = nullptr;
    ColourScreen* side = nullptr;
    QPoint origin;
};

TEST_F(OverlayScreensTest, SpotlightIsRemadeForTheScreenAndResolutionUnderTheCursor) {
    overlay->startFunction(ToolSpotlight);
    EXPECT_EQ(overlay->currentScreen(), first);
    EXPECT_EQ(overlay->spotlightImage()->size(), first->geometry().size());

    QCursor::setPos(origin + QPoint(100, 120));
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlay->currentScreen() == second; }));
    EXPECT_EQ(overlay->spotlightImage()->size(), QSize(640, 480));
    EXPECT_EQ(overlay->geometry(), second->geometry());
    EXPECT_EQ(qAlpha(overlay->spotlightImage()->pixel(100, 120)), 0);
    EXPECT_EQ(qAlpha(overlay->spotlightImage()->pixel(100 + 150, 120)), 150);

    // The same screen at another resolution: a picture of the old size would leave part of
    // the screen undimmed.
    side->resize(QSize(1024, 768));
    QCursor::setPos(origin + QPoint(700, 600));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return overlay->spotlightImage()->size() == QSize(1024, 768); }));
    EXPECT_EQ(overlay->geometry(), QRect(origin, QSize(1024, 768)));
    EXPECT_EQ(qAlpha(overlay->spotlightImage()->pixel(700, 600)), 0);
    overlay->releaseTools();
}

TEST_F(OverlayScreensTest, GearStepBeforeTheTickSawTheScreenChangeStillFitsTheNewScreen) {
    overlay->startFunction(ToolSpotlight);
    ASSERT_EQ(overlay->spotlightImage()->size(), first->geometry().size());
    // No events run between the move and the step, so no tick has seen the other screen.
    QCursor::setPos(origin + QPoint(300, 200));
    overlay->gearUp();
    EXPECT_EQ(setting.mKey_spotLightRadius, 200);
    EXPECT_EQ(overlay->currentScreen(), second);
    EXPECT_EQ(overlay->spotlightImage()->size(), QSize(640, 480));
    EXPECT_EQ(overlay->geometry(), second->geometry());
    EXPECT_EQ(qAlpha(overlay->spotlightImage()->pixel(300 + 190, 200)), 0);
    overlay->releaseTools();
}

TEST_F(OverlayScreensTest, MagnifierGrabsTheScreenItEntersAndAgainAfterAResolutionChange) {
    overlay->startFunction(ToolMagnifier);
    Magnifier* m = overlay->magnifier();
    ASSERT_NE(overlay->screenGrab(), nullptr);
    EXPECT_EQ(m->screenRect(), first->geometry());

    QCursor::setPos(origin + QPoint(320, 240));
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlay->currentScreen() == second; }));
    ASSERT_NE(overlay->screenGrab(), nullptr);
    EXPECT_EQ(overlay->screenGrab()->size(), QSize(640, 480));
    EXPECT_EQ(overlay->screenGrab()->pixel(5, 5), qRgb(10, 120, 230));
    EXPECT_EQ(m->screenRect(), second->geometry());
    EXPECT_EQ(m->pos(), origin + QPoint(320 - 300, 240 - 200));
    EXPECT_EQ(m->zoomedPicture().pixel(300, 200), qRgb(10, 120, 230));

    // Staying on the screen keeps the still picture; a new resolution takes a new one.
    const QImage* still = overlay->screenGrab();
    QCursor::setPos(origin + QPoint(330, 240));
    ASSERT_TRUE(testsupport::waitUntil([&] { return m->pos().x() == origin.x() + 30; }));
    EXPECT_EQ(overlay->screenGrab(), still);
    side->resize(QSize(800, 600));
    QCursor::setPos(origin + QPoint(700, 500));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return overlay->screenGrab()->size() == QSize(800, 600); }));
    EXPECT_EQ(m->screenRect(), QRect(origin, QSize(800, 600)));
    overlay->releaseTools();
}

} // namespace
