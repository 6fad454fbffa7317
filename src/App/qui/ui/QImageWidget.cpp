/*
 * Draws one pixmap centred on the item's origin and lets the mouse move and zoom it. fitToView
 * sets a default scale, which right-click and over-zooming out return to. A left-button drag moves
 * the item; each wheel step scales by ten percent and shifts the item to compensate.
 */
#include "qui/ui/QImageWidget.h"

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QPainter>

QImageWidget::QImageWidget(const QPixmap& picture) : m_picture(picture) {
    setAcceptDrops(true);
}

QRectF QImageWidget::boundingRect() const {
    const int w = m_picture.width();
    const int h = m_picture.height();
    // Whole-pixel halves, as the picture is drawn at whole pixels.
    const int left = -w / 2;
    const int top = -h / 2;
    // Integer division truncates toward zero: a 101 × 50 picture gives the rect (-50, -25, 101,
    // 50), matching where paint draws it.
    return QRectF(left, top, w, h);
}

void QImageWidget::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->drawPixmap(-m_picture.width() / 2, -m_picture.height() / 2, m_picture);
}

void QImageWidget::fitToView(int width, int height) {
    if (m_picture.isNull())
        return;
    // The smaller ratio fits both sides: an 800 × 600 picture in a 400 × 400 view gives min(0.5,
    // 0.667) = 0.5.
    m_defaultScale = qMin(double(width) / m_picture.width(), double(height) / m_picture.height());
    m_scale = m_defaultScale;
    setScale(m_scale);
}

void QImageWidget::resetItemPos() {
    m_scale = m_defaultScale;
    setScale(m_scale);
    setPos(0, 0);
}

void QImageWidget::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressPoint = event->pos();
        m_moving = true;
    } else if (event->button() == Qt::RightButton) {
        resetItemPos();
    }
}

void QImageWidget::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (!m_moving)
        return;
    // event->pos() is in item coordinates, so multiplying by the scale turns the offset into
    // parent units. The press point is never updated because moving the item brings it back under
    // the cursor.
    const QPointF delta = (event->pos() - m_pressPoint) * m_scale;
    moveBy(delta.x(), delta.y());
}

void QImageWidget::mouseReleaseEvent(QGraphicsSceneMouseEvent*) {
    m_moving = false;
}

void QImageWidget::wheelEvent(QGraphicsSceneWheelEvent* event) {
    const int delta = event->delta();
    // The limit is checked before the step, so zooming in can pass 50 once: 48 × 1.1 = 52.8, and
    // then it stops.
    if (delta > 0 && m_scale >= 50)
        return;
    // A zoom-out step can land a little below the default (1.05 × 0.9 = 0.945 with a default of
    // 1). The next zoom-out then snaps back to the default scale and position.
    if (delta < 0 && m_defaultScale >= m_scale) {
        resetItemPos();
        return;
    }
    const double old = m_scale;
    m_scale = delta > 0 ? old * 1.1 : old * 0.9;
    setScale(m_scale);
    // Keeps the scene point under the mouse where it was.
    const QPointF at = event->pos();
    const double sign = delta > 0 ? -1.0 : 1.0;
    // Scaling about the origin moves item point p from old·p to 1.1·old·p. Moving the item by
    // −0.1·old·p cancels that shift, and zooming out applies +0.1·old·p for the 0.9 factor.
    moveBy(sign * at.x() * old * 0.1, sign * at.y() * old * 0.1);
}
