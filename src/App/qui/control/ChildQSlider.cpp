#include "qui/control/ChildQSlider.h"

#include <QMouseEvent>

ChildQSlider::ChildQSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setCursor(Qt::PointingHandCursor);
    setTickPosition(QSlider::TicksAbove);
}

ChildQSlider::~ChildQSlider() = default;

void ChildQSlider::mousePressEvent(QMouseEvent* event) {
    // Three step widths across; a slider too narrow to have one has only its first step.
    const int stepWidth = width() / 3;
    if (stepWidth <= 0) {
        setValue(0);
        return;
    }
    const double x = event->pos().x();
    setValue(int(((x / stepWidth) * 10 + 3) / 10));
}
