/*
 * Holds the size tip's rectangle and text and paints them as a translucent black box with white
 * centred text. The painter's state is restored afterwards.
 */
#include "form/screenshot/ScreenShotRect.h"

#include <QPainter>

ScreenShotRect::ScreenShotRect(QObject* parent) : QObject(parent) {}

void ScreenShotRect::setAnchor(double x, double y) {
    m_rect = QRectF(x, y - 21, 71, 21);
}

void ScreenShotRect::paint(QPainter* painter) const {
    painter->save();
    painter->setPen(QPen());
    painter->setBrush(QColor(0, 0, 0, 150));
    painter->drawRect(m_rect);
    painter->setPen(Qt::white);
    painter->drawText(m_rect, Qt::AlignCenter, m_text);
    painter->restore();
}
