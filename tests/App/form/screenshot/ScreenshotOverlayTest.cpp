/*
 * Exercises the full-screen capture overlay ScreenShotScreen on an X server with two screens. For
 * the whole suite, each screen is covered by a PatternWindow showing a computed pattern, so any
 * captured area can be compared pixel for pixel with a copy of that pattern. open() waits until
 * the screen shows the pattern again and injects a screen lookup so the overlay lands on the
 * chosen screen. It also records every catchSreenShot emission in caught. Tests then select with
 * select(), press the bar's named buttons or keys, and read the overlay's accessors, the
 * clipboard, the saved file or the toast. TearDown destroys the overlay and clears the static
 * hooks so nothing carries into the next test.
 */
#include "form/dialog/TranslationDialog.h"
#include "form/screenshot/ScreenShotButtons.h"
#include "form/screenshot/ScreenShotLabel.h"
#include "form/screenshot/ScreenShotRect.h"
#include "form/screenshot/ScreenShotScreen.h"
#include "qui/Toast.h"
#include "qui/ToastDlg.h"
#include "util/AppHelper.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

/// The known picture under the overlay: 32 × 32 cells of distinct colours.
QImage pattern(QSize size, int seed) {
    // Red steps every 32 columns, green every 32 rows and blue every 64-pixel diagonal band, with
    // the seed shifting red; pixel (224, 168) with seed 0 is qRgb(49, 55, 30).
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(
                x, y, qRgb((x / 32 * 7 + seed) % 256, (y / 32 * 11) % 256, (x + y) / 64 * 5 % 256));
    }
    return image;
}

/// A full-screen window that shows the pattern on one screen.
class PatternWindow : public QWidget {
public:
    // The native window is created first so windowHandle() exists and can be put on the target
    // screen before geometry and full-screen state apply; the picture has the screen's size, so it
    // matches a whole-screen grab.
    PatternWindow(QScreen* screen, int seed) : picture(pattern(screen->size(), seed)) {
        setWindowFlags(Qt::FramelessWindowHint);
        createWinId();
        windowHandle()->setScreen(screen);
        setGeometry(screen->geometry());
        showFullScreen();
    }
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, picture); }
    QImage picture;
};

// Unlike the layer test's helper, the buttons must be given; hovering passes Qt::NoButton.
void moveTo(QWidget* widget, QPoint pos, Qt::MouseButtons buttons) {
    QMouseEvent event(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Compares the three colour channels each within the tolerance; alpha is ignored.
bool near(QRgb a, QRgb b, int tolerance = 2) {
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Gives the expected colour outside the selection: each channel times 1 − 100/255, rounded, so 255
// becomes 155 and 100 becomes 61.
QRgb dimmed(QRgb c) {
    const double keep = 1.0 - 100.0 / 255.0;
    return qRgb(int(qRed(c) * keep + 0.5), int(qGreen(c) * keep + 0.5), int(qBlue(c) * keep + 0.5));
}

/// Two X screens (1280 × 1024 and 1024 × 768), each under a pattern window; the overlay's
/// screen is chosen through its lookup seam.
class ScreenshotOverlayTest : public ::testing::Test {
protected:
    // The windows are shared by every test; setup stops unless there are exactly two screens, and
    // each screen's grab must match its pattern before tests run.
    static void SetUpTestSuite() {
        const QList<QScreen*> all = screens();
        ASSERT_EQ(all.size(), 2) << "the test's X server has two screens";
        for (int i = 0; i < 2; ++i)
            windows[i] = new PatternWindow(all[i], i * 100);
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(windows[i]));
            ASSERT_TRUE(showsPattern(i));
        }
    }
    static void TearDownTestSuite() {
        for (PatternWindow*& window : windows) {
            delete window;
            window = nullptr;
        }
    }
    static QList<QScreen*> screens() { return QGuiApplication::screens(); }

    // The overlay goes first, then the static screen lookup, save hook and main-window pointer,
    // which would otherwise stay set for the next test.
    void TearDown() override {
        overlay.reset();
        ScreenShotScreen::setScreenLookup(nullptr);
        ScreenShotScreen::setSaveFileNameFunction(nullptr);
        AppHelper::instance()->setMainWindow(nullptr);
    }

    /// Waits until the screen shows its pattern again (a closed overlay's area is repainted
    /// after it went).
    static bool showsPattern(int screenIndex) {
        // Grabs the whole screen and converts it to RGB32 so it can equal the RGB32 pattern
        // exactly; waitUntil repeats the check.
        return testsupport::waitUntil([screenIndex] {
            return screens()[screenIndex]->grabWindow(0).toImage().convertToFormat(
                       QImage::Format_RGB32) == windows[screenIndex]->picture;
        });
    }

    /// A new overlay over the given screen, shown full screen.
    ScreenShotScreen* open(int screenIndex = 0) {
        // Waiting for the pattern keeps the new overlay's capture, later compared with patternCut,
        // free of the previous overlay.
        overlay.reset();
        EXPECT_TRUE(showsPattern(screenIndex));
        QScreen* target = screens()[screenIndex];
        // With a point the lookup returns the screen under it; with null it returns the target,
        // which decides where the overlay opens.
        ScreenShotScreen::setScreenLookup([target](const QPoint* point) -> QScreen* {
            return point ? QGuiApplication::screenAt(*point) : target;
        });
        overlay = std::make_unique<ScreenShotScreen>();
        QObject::connect(overlay.get(), &ScreenShotScreen::catchSreenShot,
                         [this](ScreenShotScreen::ActionType type, const QPixmap* image) {
                             // Only a pointer is passed, so the slot converts the pixmap to an
                             // image at once.
                             caught.append({type, image->toImage()});
                         });
        overlay->showFullScreen();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(overlay.get()));
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return overlay->geometry() == target->geometry(); }));
        return overlay.get();
    }
    /// A left drag from a to b, ending with a second move at b as a hand would.
    void select(QPoint a, QPoint b) {
        QTest::mousePress(overlay.get(), Qt::LeftButton, Qt::NoModifier, a);
        moveTo(overlay.get(), (a + b) / 2, Qt::LeftButton);
        moveTo(overlay.get(), b, Qt::LeftButton);
        moveTo(overlay.get(), b, Qt::LeftButton);
        QTest::mouseRelease(overlay.get(), Qt::LeftButton, Qt::NoModifier, b);
    }
    // Bar buttons are found by object name; an unknown name yields null.
    QPushButton* button(const char* name) {
        return overlay->buttons()->findChild<QPushButton*>(QLatin1String(name));
    }
    // The expected capture in screen-local coordinates, which match the overlay's because the
    // overlay covers the whole screen.
    QImage patternCut(QRect rect, int screenIndex = 0) {
        return windows[screenIndex]->picture.copy(rect);
    }

    static PatternWindow* windows[2];
    std::unique_ptr<ScreenShotScreen> overlay;
    QVector<std::pair<ScreenShotScreen::ActionType, QImage>> caught;
};

PatternWindow* ScreenshotOverlayTest::windows[2] = {nullptr, nullptr};

TEST_F(ScreenshotOverlayTest, DraggingEitherWaySelectsTheSameArea) {
    const QRect area(200, 150, 300, 250);
    struct Case {
        QPoint from;
        QPoint to;
        QPoint tipAnchor;
    };
    // The second case drags bottom-right to top-left: start and end keep the drag order, while the
    // pixmap, layer geometry and the 71 × 21 tip, 21 pixels above the top-left, come from the
    // normalised rectangle.
    const Case cases[] = {{area.topLeft(), area.topLeft() + QPoint(300, 250), area.topLeft()},
                          {area.topLeft() + QPoint(300, 250), area.topLeft(), area.topLeft()}};
    for (const Case& c : cases) {
        open();
        select(c.from, c.to);
        EXPECT_EQ(overlay->startPoint(), c.from);
        EXPECT_EQ(overlay->endPoint(), c.to);
        EXPECT_EQ(overlay->selectedPixmap().toImage().convertToFormat(QImage::Format_RGB32),
                  patternCut(area));
        EXPECT_EQ(overlay->sizeTip()->text(), QStringLiteral("300 * 250"));
        EXPECT_EQ(overlay->sizeTip()->rect(),
                  QRectF(c.tipAnchor.x(), c.tipAnchor.y() - 21, 71, 21));
        EXPECT_EQ(overlay->layer()->geometry(), area);
        EXPECT_FALSE(overlay->isSelecting());
        EXPECT_TRUE(overlay->buttonHost()->isVisible());
    }
}

TEST_F(ScreenshotOverlayTest, GrabShowsTheOutsideDimmedAndFourBlueHandles) {
    open();
    select(QPoint(200, 150), QPoint(500, 400));
    // The bar is hidden so it covers none of the sampled pixels.
    overlay->buttonHost()->hide();
    const QImage grab = overlay->grab().toImage();
    const QImage& picture = windows[0]->picture;
    // Outside the selection the capture is dimmed, within a rounding tolerance of 2; inside, down
    // to near the corners, it is unchanged.
    for (QPoint outside : {QPoint(100, 100), QPoint(700, 300), QPoint(300, 600)})
        EXPECT_TRUE(near(grab.pixel(outside), dimmed(picture.pixel(outside))))
            << outside.x() << "," << outside.y();
    for (QPoint inside : {QPoint(300, 300), QPoint(210, 160), QPoint(490, 390)})
        EXPECT_EQ(grab.pixel(inside), picture.pixel(inside)) << inside.x() << "," << inside.y();
    // Each handle's outer corner lies beside the layer, which covers the selection.
    for (QPoint handle : {QPoint(502, 148), QPoint(198, 148), QPoint(198, 402), QPoint(502, 402)})
        EXPECT_EQ(grab.pixel(handle), qRgb(0, 0, 255)) << handle.x() << "," << handle.y();
}

TEST_F(ScreenshotOverlayTest, MovingAgainstTheLeftEdgeWidensAndHandlesResize) {
    open();
    select(QPoint(100, 100), QPoint(300, 300));
    // The layer lets the hover through: inside the selection means moving it.
    EXPECT_TRUE(overlay->layer()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Hovering with no button inside the selection gives drag mode 4 and the size-all cursor.
    moveTo(overlay.get(), QPoint(200, 200), Qt::NoButton);
    EXPECT_EQ(overlay->dragMode(), 4);
    EXPECT_EQ(overlay->cursor().shape(), Qt::SizeAllCursor);
    QTest::mousePress(overlay.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    // The move of −150 would put the start's x at −50; it stops at 0 while the end stays at 300,
    // so the width grows from 200 to 300.
    moveTo(overlay.get(), QPoint(50, 200), Qt::LeftButton);
    EXPECT_EQ(overlay->startPoint(), QPoint(0, 100));
    EXPECT_EQ(overlay->endPoint(), QPoint(300, 100 + 200));
    // The bar is hidden during the drag and shown again on release.
    EXPECT_FALSE(overlay->buttonHost()->isVisible());
    QTest::mouseRelease(overlay.get(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 200));
    EXPECT_TRUE(overlay->buttonHost()->isVisible());

    // The bottom-right handle moves the end point only.
    moveTo(overlay.get(), QPoint(300, 300), Qt::NoButton);
    EXPECT_EQ(overlay->dragMode(), 3);
    EXPECT_EQ(overlay->cursor().shape(), Qt::SizeFDiagCursor);
    moveTo(overlay.get(), QPoint(0, 300), Qt::NoButton); // bottom-left
    EXPECT_EQ(overlay->dragMode(), 2);
    EXPECT_EQ(overlay->cursor().shape(), Qt::SizeBDiagCursor);
    moveTo(overlay.get(), QPoint(300, 300), Qt::NoButton);
    // Dragging from the bottom-right corner moves only the end point, by (50, 30).
    QTest::mousePress(overlay.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    moveTo(overlay.get(), QPoint(350, 330), Qt::LeftButton);
    QTest::mouseRelease(overlay.get(), Qt::LeftButton, Qt::NoModifier, QPoint(350, 330));
    EXPECT_EQ(overlay->startPoint(), QPoint(0, 100));
    EXPECT_EQ(overlay->endPoint(), QPoint(350, 330));
    // Hovering far outside the selection gives mode 5 and the arrow cursor.
    moveTo(overlay.get(), QPoint(900, 900), Qt::NoButton);
    EXPECT_EQ(overlay->dragMode(), 5);
    EXPECT_EQ(overlay->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ScreenshotOverlayTest, KeysAndRightClickCancel) {
    open();
    QTest::keyClick(overlay.get(), Qt::Key_Return); // no bar: nothing
    EXPECT_TRUE(overlay->isVisible());
    QTest::keyClick(overlay.get(), Qt::Key_Escape);
    EXPECT_FALSE(overlay->isVisible());

    open();
    // A right press closes the overlay with no selection; a right click after a selection closes
    // it too, and nothing is emitted.
    QTest::mousePress(overlay.get(), Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_FALSE(overlay->isVisible());

    open();
    select(QPoint(100, 100), QPoint(300, 300));
    QTest::mouseClick(overlay.get(), Qt::RightButton, Qt::NoModifier, QPoint(600, 600));
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(caught.isEmpty());
}

TEST_F(ScreenshotOverlayTest, BarKeepsToTheBottomAndLeftEdges) {
    open();
    // The selection ends 14 pixels above the bottom of the 1024-high screen; the bar's bottom sits
    // on the screen's bottom and its right edge at the end's x, 600.
    select(QPoint(300, 900), QPoint(600, 1010));
    QWidget* host = overlay->buttonHost();
    EXPECT_EQ(host->geometry().bottom() + 1, 1024);
    EXPECT_EQ(host->x(), 600 - host->width());
    EXPECT_TRUE(overlay->isVisible());

    open();
    // End x 40 minus the bar's width would be negative, so the bar starts at x 0, still at the
    // end's y of 200.
    select(QPoint(10, 100), QPoint(40, 200));
    EXPECT_EQ(overlay->buttonHost()->pos(), QPoint(0, 200));
    EXPECT_TRUE(overlay->isVisible());
}

TEST_F(ScreenshotOverlayTest, SaveWritesAReadableJpegAndToasts) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shot.jpg"));
    QString caption;
    QString filter;
    QString answer;
    // The hook replaces the file dialog: it records caption and filter and returns answer, whose
    // empty value first acts as a cancel.
    ScreenShotScreen::setSaveFileNameFunction(
        [&](QWidget*, const QString& c, const QString&, const QString& f) {
            caption = c;
            filter = f;
            return answer;
        });
    open();
    select(QPoint(200, 150), QPoint(360, 270));
    // A cancelled dialog keeps the overlay.
    QTest::mouseClick(button("btnSave"), Qt::LeftButton);
    EXPECT_EQ(caption, QStringLiteral("保存截图"));
    EXPECT_EQ(filter, QStringLiteral("JPEG Files(*.jpg)"));
    EXPECT_TRUE(overlay->isVisible());
    // After a cancelled save the overlay stays open but its layer is hidden.
    EXPECT_FALSE(overlay->layer()->isVisible());

    answer = path;
    QTest::mouseClick(button("btnSave"), Qt::LeftButton);
    EXPECT_FALSE(overlay->isVisible());
    QImage saved;
    ASSERT_TRUE(saved.load(path, "JPG"));
    // The selection 200..360 × 150..270 gives 160 × 120.
    EXPECT_EQ(saved.size(), QSize(160, 120));
    // JPEG is lossy: the middle of a cell keeps its colour closely.
    EXPECT_TRUE(near(saved.pixel(24, 18), windows[0]->picture.pixel(224, 168), 12));
    ASSERT_TRUE(testsupport::waitUntil([] {
        ToastDlg* dialog = Toast::instance()->dialog();
        return dialog && dialog->messageLabel()->text() == QStringLiteral("保存成功");
    }));
}

TEST_F(ScreenshotOverlayTest, ConfirmPutsTheSelectionOnTheClipboard) {
    open();
    // Dragged in reverse, the area still normalises to (250, 200, 150, 100).
    select(QPoint(400, 300), QPoint(250, 200));
    QTest::keyClick(overlay.get(), Qt::Key_Return);
    EXPECT_FALSE(overlay->isVisible());
    const QRect area(250, 200, 150, 100);
    ASSERT_EQ(caught.size(), 1);
    EXPECT_EQ(caught[0].first, ScreenShotScreen::CopyToClipboard);
    EXPECT_EQ(caught[0].second.convertToFormat(QImage::Format_RGB32), patternCut(area));
    const QImage copied = QApplication::clipboard()->image();
    // The clipboard image's size is the area scaled by the overlay's pixel ratio.
    EXPECT_EQ(copied.size(), area.size() * overlay->pixelRatio());
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), patternCut(area));
}

TEST_F(ScreenshotOverlayTest, AClickWithoutDragConfirmsTheWholeScreen) {
    open();
    // A click without a drag leaves start equal to end, and confirming then captures all of screen
    // 0, 1280 × 1024.
    QTest::mouseClick(overlay.get(), Qt::LeftButton, Qt::NoModifier, QPoint(640, 500));
    EXPECT_EQ(overlay->startPoint(), overlay->endPoint());
    QTest::mouseClick(button("btnConfirm"), Qt::LeftButton);
    ASSERT_EQ(caught.size(), 1);
    EXPECT_EQ(caught[0].second.size(), QSize(1280, 1024));
}

TEST_F(ScreenshotOverlayTest, TranslateEmitsOncePlacesTheDialogAndKeepsTheOverlay) {
    open();
    select(QPoint(200, 150), QPoint(500, 400));
    QTest::mouseClick(button("btnTranslate"), Qt::LeftButton);
    ASSERT_EQ(caught.size(), 1);
    EXPECT_EQ(caught[0].first, ScreenShotScreen::Translate);
    EXPECT_EQ(caught[0].second.convertToFormat(QImage::Format_RGB32),
              patternCut(QRect(200, 150, 300, 250)));
    QPointer<TranslationDialog> dialog = overlay->textEdit();
    ASSERT_TRUE(dialog);
    // The overlay creates the dialog in mode 1 with the snapshot language setting keys.
    EXPECT_EQ(dialog->mode(), 1);
    EXPECT_EQ(dialog->sourceKey(), QStringLiteral("snapshot_ocrLanguage"));
    EXPECT_EQ(dialog->targetKey(), QStringLiteral("snapshot_tranToLanguage"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(overlay->isVisible());
    // Below the end point, its right edge at the end point's x (ratio 1): the dialog is 620
    // wide, 500 − 620 < 0, so it starts at the selection's left.
    EXPECT_EQ(dialog->pos(), QPoint(200, 400 + 40));

    // The dialog's request for a new recognition repeats the step.
    emit dialog->reSnapShotTranslation();
    EXPECT_EQ(caught.size(), 2);
    QTest::keyClick(overlay.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    // Destroying the overlay also destroys the dialog, which the QPointer shows by becoming null.
    overlay.reset();
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(ScreenshotOverlayTest, OnTheSecondScreenTheOverlayCoversItAndItsBarStays) {
    open(1);
    EXPECT_EQ(overlay->screenGeometry(), screens()[1]->geometry());
    EXPECT_EQ(overlay->screen(), screens()[1]);
    select(QPoint(600, 500), QPoint(900, 700));
    EXPECT_TRUE(overlay->isVisible());
    QWidget* host = overlay->buttonHost();
    EXPECT_TRUE(host->isVisible());
    // On the smaller 1024 × 768 screen the bar stays inside the overlay, right-aligned to the
    // end's x 900 at y 700.
    EXPECT_TRUE(overlay->rect().contains(host->geometry())) << host->x() << "," << host->y();
    EXPECT_EQ(host->pos(), QPoint(900 - host->width(), 700));
    EXPECT_EQ(overlay->selectedPixmap().toImage().convertToFormat(QImage::Format_RGB32),
              patternCut(QRect(600, 500, 300, 200), 1));
}

TEST_F(ScreenshotOverlayTest, ANullScreenLookupFallsBackToTheGrabbedScreen) {
    ASSERT_TRUE(showsPattern(0));
    // The lookup yields null for every call, so the overlay falls back to the primary screen;
    // open() is bypassed, so nothing is recorded in caught.
    ScreenShotScreen::setScreenLookup([](const QPoint*) { return nullptr; });
    overlay = std::make_unique<ScreenShotScreen>();
    EXPECT_EQ(overlay->screenGeometry(), QGuiApplication::primaryScreen()->geometry());
    overlay->showFullScreen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay.get()));
    select(QPoint(200, 150), QPoint(500, 400));
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(overlay->buttonHost()->isVisible());
    QTest::mouseClick(button("btnTranslate"), Qt::LeftButton);
    ASSERT_TRUE(overlay->textEdit());
    EXPECT_TRUE(overlay->textEdit()->isVisible());
}

TEST_F(ScreenshotOverlayTest, HidingRestoresAMinimisedMainWindow) {
    QWidget mainWindow;
    // The main window is registered with AppHelper, which hide() consults.
    AppHelper::instance()->setMainWindow(&mainWindow);
    open();
    overlay->hide();
    // Without mainWindowWasMinimized, hiding leaves the main window hidden; with it set, hiding
    // shows the main window in a minimised state.
    EXPECT_FALSE(mainWindow.isVisible()); // the flag is not set
    open();
    overlay->mainWindowWasMinimized = true;
    overlay->hide();
    EXPECT_TRUE(mainWindow.isVisible());
    EXPECT_TRUE(mainWindow.windowState() & Qt::WindowMinimized);
}

} // namespace
