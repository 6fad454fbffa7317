/*
 * Tests the annotation layer ScreenShotLabel by driving it with synthetic mouse events in each
 * drawing mode. It then checks the shapes it stores (arrows, lines, rects, ellipses, texts) and
 * the pixels of grabImage() over a plain white picture. Each test gets a fresh fixture whose SetUp
 * gives the layer a 200 × 120 white image and shows it. A mode is chosen with a set*Mode call
 * before the presses. Text typed into the layer's textEditor only becomes an entry of texts() when
 * it is committed, for example on a mode switch.
 */
#include "form/screenshot/ScreenShotLabel.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

/// A move with the buttons held; QTest's own move only moves the cursor.
void moveTo(QWidget* widget, QPoint pos, Qt::MouseButtons buttons = Qt::LeftButton) {
    // The global position is mapped from the widget, so a handler reading either coordinate sees
    // the same point. The held buttons go in the buttons argument while the changed button stays
    // NoButton.
    QMouseEvent event(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

/// A layer of 200 × 120 over a white picture, shown so that it gets events.
class ScreenshotLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        QImage picture(200, 120, QImage::Format_RGB32);
        picture.fill(Qt::white);
        layer.setImage(picture);
        layer.resize(200, 120);
        layer.show();
    }
    void drag(QPoint from, QPoint to) {
        // The midpoint move gives per-move handlers two moves before the release; from (10, 50) to
        // (110, 50) the moves go to (60, 50) and then (110, 50).
        QTest::mousePress(&layer, Qt::LeftButton, Qt::NoModifier, from);
        moveTo(&layer, (from + to) / 2);
        moveTo(&layer, to);
        QTest::mouseRelease(&layer, Qt::LeftButton, Qt::NoModifier, to);
    }
    // Sets the content directly instead of typing keys; the size checks rely on the editor
    // reacting to that content change.
    void type(const QString& text) { layer.textEditor()->setPlainText(text); }
    // Tolerates antialiased edges: red above 150, green below 200 and red more than 40 above
    // green, so pure red (255, 0, 0) passes while white (255, 255, 255) fails on green.
    static bool reddish(QRgb pixel) {
        return qRed(pixel) > 150 && qGreen(pixel) < 200 && qRed(pixel) > qGreen(pixel) + 40;
    }

    ScreenShotLabel layer;
};

TEST_F(ScreenshotLayerTest, ArrowHeadPointsAreRedInTheGrab) {
    // The arrow (0,0)→(100,0), laid at (10, 50): head points (95, 57) and (95, 43).
    QImage canvas(200, 120, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.translate(10, 50);
        // The translation puts the arrow's local (0, 0)→(100, 0) at (10, 50)→(110, 50), so the
        // head pixels sampled below are local (85, ±7).
        layer.drawArrow(0, 0, 100, 0, &painter);
        // The pen is checked while the painter is alive; closing the block ends painting before
        // any pixel is read.
        EXPECT_EQ(painter.pen().width(), 1);
        EXPECT_EQ(painter.pen().color(), QColor(Qt::red));
    }
    EXPECT_TRUE(reddish(canvas.pixel(95, 57))) << std::hex << canvas.pixel(95, 57);
    EXPECT_TRUE(reddish(canvas.pixel(95, 43))) << std::hex << canvas.pixel(95, 43);
    EXPECT_TRUE(reddish(canvas.pixel(50, 50))); // the shaft
    // Outside the head (15 long, 15 wide) nothing is drawn.
    EXPECT_EQ(canvas.pixel(95, 62), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(80, 43), qRgb(255, 255, 255));

    // Drawn through the layer's own arrow mode the grab holds it too.
    layer.setArrowMode();
    // The layer has the same size as the canvas and no offset, so this drag lands on the same
    // coordinates as the direct call and the same pixels can be sampled.
    drag(QPoint(10, 50), QPoint(110, 50));
    ASSERT_EQ(layer.arrows().size(), 1);
    const QImage grab = layer.grabImage();
    EXPECT_TRUE(reddish(grab.pixel(95, 57)));
    EXPECT_TRUE(reddish(grab.pixel(95, 43)));
}

TEST_F(ScreenshotLayerTest, EditorSizeFollowsTheTextLength) {
    layer.setTextMode();
    // In text mode a press places the editor at the press point and shows it.
    QTest::mousePress(&layer, Qt::LeftButton, Qt::NoModifier, QPoint(20, 30));
    QTextEdit* editor = layer.textEditor();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->pos(), QPoint(20, 30));
    struct Case {
        int characters;
        int width;
    };
    // For these lengths the height stays 40 while the width grows, 1 character giving 60 and 9
    // giving 140.
    for (const Case& c : {Case{1, 60}, Case{9, 140}}) {
        type(QString(c.characters, QLatin1Char('a')));
        EXPECT_EQ(editor->size(), QSize(c.width, 40)) << c.characters;
    }
    type(QString(10, QLatin1Char('a')));
    EXPECT_EQ(editor->width(), 10 * 15 + 20);
    // From 10 characters on, the height follows the document's height plus 10, truncated to an
    // int.
    EXPECT_EQ(editor->height(), int(editor->document()->size().height() + 10));
    EXPECT_TRUE(editor->styleSheet().contains(QStringLiteral("color:#ff0000")));
}

TEST_F(ScreenshotLayerTest, TextIsCommittedOnAModeSwitchAndAnEmptyEditorOnlyMoves) {
    layer.setTextMode();
    QTest::mousePress(&layer, Qt::LeftButton, Qt::NoModifier, QPoint(20, 30));
    QTest::mouseRelease(&layer, Qt::LeftButton, Qt::NoModifier, QPoint(20, 30));
    // A press with an empty editor moves it and commits nothing.
    QTest::mousePress(&layer, Qt::LeftButton, Qt::NoModifier, QPoint(40, 50));
    EXPECT_TRUE(layer.texts().isEmpty());
    EXPECT_EQ(layer.textEditor()->pos(), QPoint(40, 50));
    type(QStringLiteral("hello"));
    // The geometry is read before the switch, because the commit stores the editor's geometry as
    // it is at that moment and the switch then hides the editor.
    const QRect where = layer.textEditor()->geometry();
    layer.setPenMode();
    ASSERT_EQ(layer.texts().size(), 1);
    EXPECT_EQ(layer.texts()[0].first, QStringLiteral("hello"));
    EXPECT_EQ(layer.texts()[0].second, where);
    EXPECT_FALSE(layer.textEditor()->isVisible());
    // Outside text mode a commit adds nothing more.
    layer.commitText();
    EXPECT_EQ(layer.texts().size(), 1);
}

TEST_F(ScreenshotLayerTest, PenAddsSegmentsWhileMovingAndNothingOnRelease) {
    layer.setPenMode();
    // Each held move adds one segment from the previous point: (10,10)→(20,10), then
    // (20,10)→(30,20); the release at (40, 40) adds none.
    QTest::mousePress(&layer, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    moveTo(&layer, QPoint(20, 10));
    moveTo(&layer, QPoint(30, 20));
    EXPECT_EQ(layer.lines().size(), 2);
    QTest::mouseRelease(&layer, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    EXPECT_EQ(layer.lines().size(), 2);
    EXPECT_TRUE(layer.rects().isEmpty());
    const ScreenShotLabel::PointPair second = layer.lines().at(1);
    EXPECT_EQ(second.first, QPoint(20, 10));
    EXPECT_EQ(second.second, QPoint(30, 20));
}

TEST_F(ScreenshotLayerTest, GrabHoldsThePictureAndTheAnnotations) {
    layer.setRectMode();
    drag(QPoint(30, 30), QPoint(90, 80));
    layer.setEllipseMode();
    // Dragged up and to the left, the ellipse is still stored with normalised bounds, so its top
    // edge passes x 130, halfway between 110 and 150, at y 40.
    drag(QPoint(150, 100), QPoint(110, 40));
    ASSERT_EQ(layer.rects().size(), 1);
    ASSERT_EQ(layer.ellipses().size(), 1);
    layer.setTextMode();
    QTest::mousePress(&layer, Qt::LeftButton, Qt::NoModifier, QPoint(5, 90));
    type(QStringLiteral("WWWW"));
    // Calling setTextMode while already in text mode is enough to commit "WWWW", as the count of
    // one shows.
    layer.setTextMode();
    ASSERT_EQ(layer.texts().size(), 1);
    // The editor is hidden before the grab, so the red found below comes from the committed text.
    layer.textEditor()->hide();

    const QImage grab = layer.grabImage();
    ASSERT_EQ(grab.size(), QSize(200, 120));
    EXPECT_TRUE(reddish(grab.pixel(60, 30)));           // rectangle's top edge
    EXPECT_TRUE(reddish(grab.pixel(30, 55)));           // its left edge
    EXPECT_EQ(grab.pixel(60, 55), qRgb(255, 255, 255)); // not filled
    EXPECT_TRUE(reddish(grab.pixel(130, 40))); // the ellipse's top (bounds 110..150, 40..100)
    EXPECT_EQ(grab.pixel(180, 10), qRgb(255, 255, 255)); // the picture elsewhere
    // Glyph positions depend on the font, so reddish pixels are counted over the 60 × 30 box from
    // the press point instead of testing fixed pixels.
    int redInText = 0;
    for (int x = 5; x < 65; ++x) {
        for (int y = 90; y < 120; ++y)
            redInText += reddish(grab.pixel(x, y)) ? 1 : 0;
    }
    EXPECT_GT(redInText, 10);
}

} // namespace
