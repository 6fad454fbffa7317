#pragma once

#include <QGraphicsItem>
#include <QPixmap>
#include <QPointF>

/// A graphics-scene item that shows one picture centred on its origin; the wheel zooms it
/// (never below the fitted size, at most 50 times), the left button drags it and the right
/// button restores the fitted view.
class QImageWidget : public QGraphicsItem {
public:
    explicit QImageWidget(const QPixmap& picture);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    /// The scale at which the picture fits width × height becomes the default and current one;
    /// a null picture leaves both unchanged.
    void fitToView(int width, int height);
    /// Back to the default scale at position (0, 0).
    void resetItemPos();
    double scaleValue() const { return m_scale; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;

private:
    QPixmap m_picture;
    double m_scale = 0;
    double m_defaultScale = 0;
    bool m_moving = false;
    QPointF m_pressPoint;
};
