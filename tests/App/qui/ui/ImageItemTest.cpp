/*
 * Tests QImageWidget, a graphics item that draws a pixmap centred on its origin, by adding it to a
 * scene and sending it wheel and mouse events as a view would. fitToView sets a fitted scale from
 * the smaller of the two size ratios. Each wheel step scales by 1.1 or 0.9 around the mouse point,
 * a left drag moves the item, and a right press restores the fitted scale and the origin. A null
 * pixmap keeps the scale at 0.
 */
#include "qui/ui/QImageWidget.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

QPixmap filled(int w, int h) {
    QPixmap picture(w, h);
    picture.fill(Qt::red);
    return picture;
}

/// The item in a scene, driven by scene events as a view would send them.
class ImageItemTest : public ::testing::Test {
protected:
    // The scene takes ownership of the item and deletes it along with the fixture.
    QImageWidget* add(const QPixmap& picture) {
        auto* item = new QImageWidget(picture);
        scene.addItem(item);
        return item;
    }
    // Sends a wheel event at an item-local point, by default (10, 5); a positive delta zooms in.
    void wheel(QImageWidget* item, int delta, QPointF at = QPointF(10, 5)) {
        QGraphicsSceneWheelEvent event(QEvent::GraphicsSceneWheel);
        event.setDelta(delta);
        event.setPos(at);
        scene.sendEvent(item, &event);
    }
    // A release carries no pressed buttons, while a press or a move carries the given one, as real
    // mouse events do.
    void mouse(QImageWidget* item, QEvent::Type type, Qt::MouseButton button, QPointF at) {
        QGraphicsSceneMouseEvent event(type);
        event.setButton(button);
        event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton
                                                                   : Qt::MouseButtons(button));
        event.setPos(at);
        scene.sendEvent(item, &event);
    }

    QGraphicsScene scene;
};

// 200x100 into 400x300 gives ratios 2 and 3, so 2 is taken; into 100x300 gives 0.5 and 3, so 0.5.
// The scale reads 0 until the item is fitted.
TEST_F(ImageItemTest, FitToViewTakesTheSmallerRatio) {
    QImageWidget* item = add(filled(200, 100));
    EXPECT_EQ(item->scaleValue(), 0.0);
    item->fitToView(400, 300);
    EXPECT_DOUBLE_EQ(item->scaleValue(), 2.0);
    EXPECT_DOUBLE_EQ(item->scale(), 2.0);
    item->fitToView(100, 300);
    EXPECT_DOUBLE_EQ(item->scaleValue(), 0.5);
}

// From the fitted 40, three steps give 40 × 1.1³ = 53.24. A fourth step is refused because the
// scale is over 50. Zooming out at (1, 2) multiplies by 0.9 and moves the item by (1, 2) × 53.24 ×
// 0.1.
TEST_F(ImageItemTest, WheelZoomsAroundTheMouseUpToFifty) {
    QImageWidget* item = add(filled(10, 10));
    item->fitToView(400, 400); // 40
    wheel(item, 120);
    EXPECT_DOUBLE_EQ(item->scaleValue(), 44.0);
    EXPECT_DOUBLE_EQ(item->scale(), 44.0);
    // The point under the mouse stays: moved by -(10, 5) × 40 × 0.1.
    EXPECT_DOUBLE_EQ(item->pos().x(), -40.0);
    EXPECT_DOUBLE_EQ(item->pos().y(), -20.0);
    wheel(item, 120);
    wheel(item, 120);
    EXPECT_NEAR(item->scaleValue(), 53.24, 1e-9);
    const QPointF before = item->pos();
    wheel(item, 120); // at or above 50: nothing
    EXPECT_NEAR(item->scaleValue(), 53.24, 1e-9);
    EXPECT_EQ(item->pos(), before);
    // Zooming out moves the other way.
    wheel(item, -120, QPointF(1, 2));
    EXPECT_NEAR(item->scaleValue(), 53.24 * 0.9, 1e-9);
    EXPECT_NEAR(item->pos().x(), before.x() + 1 * 53.24 * 0.1, 1e-9);
    EXPECT_NEAR(item->pos().y(), before.y() + 2 * 53.24 * 0.1, 1e-9);
}

// At the fitted scale, zooming out keeps 40 and puts the item back at the origin.
TEST_F(ImageItemTest, ZoomingOutAtTheFittedScaleSnapsBack) {
    QImageWidget* item = add(filled(10, 10));
    item->fitToView(400, 400);
    item->setPos(30, 30);
    wheel(item, -120);
    EXPECT_DOUBLE_EQ(item->scaleValue(), 40.0);
    EXPECT_EQ(item->pos(), QPointF(0, 0));
}

// At scale 2, a drag from (1, 1) to (3, 4) moves the item by (2, 3) × 2 = (4, 6). After the
// release, moves do nothing, and a right press undoes both the zoom and the move.
TEST_F(ImageItemTest, LeftDragMovesAndRightClickResets) {
    QImageWidget* item = add(filled(10, 10));
    item->fitToView(20, 20); // 2
    mouse(item, QEvent::GraphicsSceneMousePress, Qt::LeftButton, QPointF(1, 1));
    mouse(item, QEvent::GraphicsSceneMouseMove, Qt::LeftButton, QPointF(3, 4));
    EXPECT_EQ(item->pos(), QPointF(4, 6));
    mouse(item, QEvent::GraphicsSceneMouseRelease, Qt::LeftButton, QPointF(3, 4));
    mouse(item, QEvent::GraphicsSceneMouseMove, Qt::NoButton, QPointF(9, 9));
    EXPECT_EQ(item->pos(), QPointF(4, 6)); // no longer moving
    wheel(item, 120);
    mouse(item, QEvent::GraphicsSceneMousePress, Qt::RightButton, QPointF(2, 2));
    EXPECT_DOUBLE_EQ(item->scaleValue(), 2.0);
    EXPECT_EQ(item->pos(), QPointF(0, 0));
}

// A 101x51 pixmap is drawn from (-50, -25), its integer halves. With the painter at (100, 50), red
// spans x 50 to 150 and starts at y 25.
TEST_F(ImageItemTest, OddWidthIsDrawnFromItsIntegerHalf) {
    QImageWidget* item = add(filled(101, 51));
    EXPECT_EQ(item->boundingRect(), QRectF(-50, -25, 101, 51));
    QImage canvas(201, 101, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.translate(100, 50);
        item->paint(&painter, nullptr, nullptr);
    }
    EXPECT_EQ(canvas.pixel(50, 50), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(49, 50), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(150, 50), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(151, 50), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(100, 25), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(100, 24), qRgb(255, 255, 255));
}

// Neither fitToView nor resetItemPos moves the scale off 0, and the bounds stay empty.
TEST_F(ImageItemTest, NullPictureKeepsItsScales) {
    QImageWidget* item = add(QPixmap());
    item->fitToView(400, 300);
    EXPECT_EQ(item->scaleValue(), 0.0);
    EXPECT_TRUE(item->boundingRect().isEmpty());
    item->resetItemPos();
    EXPECT_EQ(item->scaleValue(), 0.0);
}

} // namespace
