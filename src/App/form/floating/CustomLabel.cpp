/*
 * A label that paints a volume bar over its text, colours the bar by the device's product, and
 * shows its stored title again when the mouse leaves.
 */
#include "form/floating/CustomLabel.h"

#include "device/DeviceContext.h"
#include "device/ProductInfo.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// False without a context or product info, so the default orange is used.
bool hasTypingColor(const DeviceContext* context) {
    return context && context->productInfo && !context->productInfo->typingBackColor.isEmpty();
}

} // namespace

CustomLabel::CustomLabel(QWidget* parent) : QLabel(parent) {}

void CustomLabel::setValue(int value) {
    m_value = value;
    update();
}

void CustomLabel::setInfo(const QString& info) {
    m_info = info;
    setText(info);
}

void CustomLabel::setBackColor(const QColor& color) {
    m_backColor = color;
    update();
}

QRect CustomLabel::barRect() const {
    const int w = width();
    const int h = height();
    // The bar grows with the square of the level, so quiet speech still moves it a little.
    const float ratio = float(m_value) / 20.0f;
    // At width 200 and value 10: ratio 0.5, 200 × 0.25 − 1 = 49, so the bar spans x 0 to 49 in the
    // bottom five rows. Value 0 gives −1, an empty rect, and values above 20 are clipped to the
    // label.
    const int right = int(double(w) * double(ratio * ratio)) - 1;
    return QRect(QPoint(0, h - 5), QPoint(right, h - 1)).intersected(rect());
}

QColor CustomLabel::barColor() const {
    QColor color = hasTypingColor(m_context) ? m_backColor : QColor(255, 164, 99);
    color.setAlpha(128);
    return color;
}

void CustomLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    const QRect bar = barRect();
    if (bar.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(barColor());
    painter.drawRect(bar);
}

void CustomLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit clicked(event);
    QLabel::mousePressEvent(event);
}

void CustomLabel::enterEvent(QEvent*) {}

void CustomLabel::leaveEvent(QEvent* event) {
    // Text set by setText since setInfo is replaced here by the stored title.
    setText(m_info);
    QLabel::leaveEvent(event);
}
