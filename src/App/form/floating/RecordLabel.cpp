/*
 * Paints a centred red disc over the label's own content, adding a smaller solid disc when the
 * status is 1.
 */
#include "form/floating/RecordLabel.h"

#include <QPainter>

RecordLabel::RecordLabel(QWidget* parent) : QLabel(parent) {}

void RecordLabel::setStatusOn(int status) {
    m_statusOn = status;
    update();
}

void RecordLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int w = width();
    const int h = height();
    const int d = qMin(w, h);
    QColor faint(QStringLiteral("#E50040"));
    // Alpha 77 of 255 keeps the outer disc faint.
    faint.setAlpha(77);
    painter.setBrush(faint);
    painter.drawEllipse(QRect((w - d) / 2, (h - d) / 2, d, d));
    if (m_statusOn != 1)
        return;
    // For example, a 30 by 20 label gives d 20 and inner 14, placed at (8, 3).
    const int inner = int(d * 0.7);
    painter.setBrush(QColor(QStringLiteral("#E50040")));
    painter.drawEllipse(QRect((w - inner) / 2, (h - inner) / 2, inner, inner));
}
