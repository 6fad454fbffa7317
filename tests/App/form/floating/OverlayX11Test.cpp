// The overlay on a private X server whose two screens are joined by Xinerama (1280 × 1024 and,
// to its right, 1024 × 768): what a root screenshot shows, the screen change and input.
#include "form/floating/Magnifier.h"

#include "BoundOverlay.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

/// A real left click through the X server at a place of the desktop (XClick.cpp).
void xClick(QPoint at);

namespace {

/// 32 × 32 cells of distinct colours, different per seed.
QRgb patternAt(int x, int y, int seed) {
    return qRgb((x / 32 * 7 + seed) % 256, (y / 32 * 11 + seed) % 256, 60 + seed);
}

/// A frameless window that shows the pattern over one screen and counts presses on it.
class PatternWindow : public QWidget {
public:
    PatternWindow(QScreen* screen, int seed) : m_seed(seed) {
        setWindowFlags(Qt::FramelessWindowHint);
        createWinId();
        windowHandle()->setScreen(screen);
        setGeometry(screen->geometry());
        show();
    }
    void paintEvent(QPaintEvent*) override {
        QImage image(size(), QImage::Format_RGB32);
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                image.setPixel(x, y, patternAt(x, y, m_seed));
        QPainter(this).drawImage(0, 0, image);
    }
    void mousePressEvent(QMouseEvent* e) override {
        ++presses;
        lastPress = e->globalPos();
    }
    int presses = 0;
    QPoint lastPress;

private:
    int m_seed;
};

bool near(QRgb a, QRgb b, int tolerance = 3) {
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

QImage rootShot(QScreen* screen) {
    // Window 0: the root window's part under that screen.
    return screen->grabWindow(0).toImage();
}

class OverlayX11Test : public ::testing::Test, protected BoundOverlay {
protected:
    void SetUp() override {
        screens = QGuiApplication::screens();
        ASSERT_FALSE(screens.isEmpty());
        ASSERT_EQ(screens[0]->geometry(), QRect(0, 0, 1280, 1024));
        for (int i = 0; i < qMin(2, screens.size()); ++i)
            windows[i] = std::make_unique<PatternWindow>(screens[i], i * 100);
        for (auto& w : windows) {
            if (w) {
                ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
            }
        }
        // The pattern must be on the screen before a magnifier grabs it.
        ASSERT_TRUE(waitForShot(screens[0], [](const QImage& shot) {
            return near(shot.pixel(640, 500), patternAt(640, 500, 0), 0);
        }));
    }
    void TearDown() override {
        overlay.reset();
        context.reset();
        for (auto& w : windows)
            w.reset();
    }

    /// Waits until the root screenshot shows what the condition asks for.
    bool waitForShot(QScreen* screen, const std::function<bool(const QImage&)>& condition) {
        return testsupport::waitUntil([&] { return condition(rootShot(screen)); }, 10000);
    }

    QList<QScreen*> screens;
    std::unique_ptr<PatternWindow> windows[2];
};

TEST_F(OverlayX11Test, MagnifierShowsTheZoomedPatternAndItsBorder) {
    // A cell centre, so the smooth zoom keeps the cell's colour there.
    const QPoint cursor(13 * 32 + 16, 10 * 32 + 16);
    QCursor::setPos(cursor);
    ASSERT_TRUE(testsupport::waitUntil([&] { return QCursor::pos() == cursor; }));
    overlay->startFunction(ToolMagnifier);
    overlay->show();
    Magnifier* m = overlay->magnifier();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m));
    const QPoint topLeft = cursor - QPoint(300, 200);
    EXPECT_EQ(m->geometry(), QRect(topLeft, QSize(600, 400)));
    const bool shown = waitForShot(screens[0], [&](const QImage& shot) {
        return near(shot.pixel(topLeft), qRgb(33, 33, 33), 0) &&
               near(shot.pixel(topLeft + QPoint(300, 200)), patternAt(cursor.x(), cursor.y(), 0));
    });
    EXPECT_TRUE(shown);
    const QImage shot = rootShot(screens[0]);
    // The cell 2 cells right of the cursor's shows 4 cells right in the zoomed view.
    EXPECT_TRUE(near(shot.pixel(topLeft + QPoint(301 + 128, 201)),
                     patternAt(cursor.x() + 64, cursor.y(), 0)));
    // The border's right edge lies at W - 2.
    EXPECT_TRUE(near(shot.pixel(topLeft + QPoint(598, 100)), qRgb(33, 33, 33), 0));
    overlay->releaseTools();
    overlay->hide();
}

TEST_F(OverlayX11Test, ScreenChangeRebuildsTheSpotlightAndRegrabs) {
    // Xvfb places Xinerama heads on top of each other and Qt then sees one screen; a server
    // that puts the second screen to the right of the first runs this case.
    if (screens.size() != 2 || screens[1]->geometry().topLeft() != QPoint(1280, 0))
        GTEST_SKIP() << "the X server offers no second screen beside the first";
    QCursor::setPos(300, 300);
    overlay->startFunction(ToolSpotlight);
    overlay->showFullScreen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay.get()));
    EXPECT_EQ(overlay->currentScreen(), screens[0]);
    EXPECT_EQ(overlay->spotlightImage()->size(), QSize(1280, 1024));
    const QImage drawn = overlay->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(drawn.pixel(300, 300)), 0);
    EXPECT_EQ(qAlpha(drawn.pixel(300 + 150, 300)), 150);

    QCursor::setPos(1280 + 500, 400);
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlay->currentScreen() == screens[1]; }));
    EXPECT_EQ(overlay->spotlightImage()->size(), QSize(1024, 768));
    EXPECT_EQ(overlay->geometry(), screens[1]->geometry());
    const QImage second = overlay->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(second.pixel(500, 400)), 0);
    EXPECT_EQ(qAlpha(second.pixel(500, 400 + 150)), 150);
    overlay->releaseTools();
    overlay->hide();

    // The magnifier started on the first screen grabs the second when the cursor moves there.
    QCursor::setPos(416, 336);
    overlay->startFunction(ToolMagnifier);
    overlay->show();
    ASSERT_NE(overlay->screenGrab(), nullptr);
    EXPECT_EQ(overlay->screenGrab()->size(), QSize(1280, 1024));
    EXPECT_TRUE(near(overlay->screenGrab()->pixel(416, 336), patternAt(416, 336, 0)));
    QCursor::setPos(1280 + 208, 240);
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlay->currentScreen() == screens[1]; }));
    ASSERT_NE(overlay->screenGrab(), nullptr);
    EXPECT_EQ(overlay->screenGrab()->size(), QSize(1024, 768));
    EXPECT_TRUE(near(overlay->screenGrab()->pixel(208, 240), patternAt(208, 240, 100)));
    EXPECT_EQ(overlay->magnifier()->screenRect(), screens[1]->geometry());
    EXPECT_EQ(overlay->magnifier()->pos(), QPoint(1280 + 208 - 300, 240 - 200));
    overlay->releaseTools();
    overlay->hide();
}

TEST_F(OverlayX11Test, ClicksReachTheWindowBelow) {
    // Not started: nothing of the overlay is mapped.
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(overlay->windowHandle() == nullptr || !overlay->windowHandle()->isExposed());
    xClick(QPoint(640, 500));
    ASSERT_TRUE(testsupport::waitUntil([&] { return windows[0]->presses == 1; }));
    EXPECT_EQ(windows[0]->lastPress, QPoint(640, 500));

    // Started and shown over the whole screen, it still lets the click through.
    QCursor::setPos(600, 480);
    overlay->startFunction(ToolSpotlight);
    overlay->showFullScreen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay.get()));
    const QImage drawn = overlay->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(drawn.size(), QSize(1280, 1024));
    EXPECT_EQ(qAlpha(drawn.pixel(600, 480)), 0);
    EXPECT_EQ(qAlpha(drawn.pixel(600, 480 + 97)), 0);
    EXPECT_EQ(qAlpha(drawn.pixel(600 + 102, 480)), 150);
    EXPECT_EQ(qAlpha(drawn.pixel(5, 5)), 150);
    xClick(QPoint(620, 490));
    ASSERT_TRUE(testsupport::waitUntil([&] { return windows[0]->presses == 2; }));
    EXPECT_EQ(windows[0]->lastPress, QPoint(620, 490));
    EXPECT_FALSE(overlay->isActiveWindow());
    overlay->releaseTools();
    overlay->hide();
}

} // namespace
