/*
 * Paints a level meter from a set of properties whose setters repaint only on a real change. Bar
 * geometry is recomputed from the widget size at each paint. The value never exceeds the step,
 * because setValue refuses values above the step and setStep refuses steps below the value.
 */
#include "qui/control/BarVolume.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

// Reports whether the member changed, so the setters call update() only then.
template <typename T> bool store(T& member, const T& value) {
    if (member == value)
        return false;
    member = value;
    return true;
}

} // namespace

BarVolume::BarVolume(QWidget* parent) : QWidget(parent) {}

BarVolume::~BarVolume() = default;

QSize BarVolume::sizeHint() const {
    return QSize(100, 300);
}

QSize BarVolume::minimumSizeHint() const {
    return QSize(10, 30);
}

double BarVolume::barLength() const {
    const int total = m_horizontal ? width() : height();
    // The margins at both ends and the step − 1 gaps are taken off before dividing: width 100,
    // space 5, padding 3 and step 10 give (100 − 10 − 27) / 10 = 6.3.
    return (total - 2.0 * m_space - (m_step - 1) * double(m_padding)) / m_step;
}

QRectF BarVolume::barRect(int k) const {
    const double b = barLength();
    if (m_horizontal)
        return QRectF(m_space + k * (b + m_padding), m_space, b, height() - 2.0 * m_space);
    return QRectF(m_space, m_space + k * (b + m_padding), width() - 2.0 * m_space, b);
}

QRectF BarVolume::litBarRect(int k) const {
    if (m_horizontal)
        return barRect(k);
    // Vertical lit bars are counted from the bottom: with step 10 and value 3, k = 0, 1, 2 map to
    // bars 7, 8 and 9.
    return barRect(m_step - m_value + k);
}

void BarVolume::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    if (m_background) {
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, m_bgColorStart);
        gradient.setColorAt(1, m_bgColorEnd);
        painter.fillRect(rect(), gradient);
    }

    // Every bar is first drawn dim, and the lit ones are then painted over them at full opacity.
    painter.setOpacity(0.4);
    painter.setBrush(m_barBgColor);
    for (int k = 0; k < m_step; ++k)
        painter.drawRoundedRect(barRect(k), m_radius, m_radius);

    painter.setOpacity(1);
    // The lit gradient runs from the bottom margin to the top one, with the start colour at the
    // bottom, in both orientations.
    QLinearGradient lit(0, height() - m_space, 0, m_space);
    lit.setColorAt(0, m_barColorStart);
    lit.setColorAt(0.5, m_barColorMid);
    lit.setColorAt(1, m_barColorEnd);
    painter.setBrush(lit);
    for (int k = 0; k < m_value; ++k)
        painter.drawRoundedRect(litBarRect(k), m_radius, m_radius);
}

void BarVolume::setValue(int value) {
    if (value > m_step || value == m_value)
        return;
    m_value = value;
    update();
}

void BarVolume::setStep(int step) {
    if (step < m_value || step == m_step)
        return;
    m_step = step;
    update();
}

void BarVolume::setSpace(int space) {
    if (store(m_space, space))
        update();
}

void BarVolume::setPadding(int padding) {
    if (store(m_padding, padding))
        update();
}

void BarVolume::setRadius(int radius) {
    if (store(m_radius, radius))
        update();
}

void BarVolume::setBgColorStart(const QColor& color) {
    if (store(m_bgColorStart, color))
        update();
}

void BarVolume::setBgColorEnd(const QColor& color) {
    if (store(m_bgColorEnd, color))
        update();
}

void BarVolume::setBarBgColor(const QColor& color) {
    if (store(m_barBgColor, color))
        update();
}

void BarVolume::setBarColorStart(const QColor& color) {
    if (store(m_barColorStart, color))
        update();
}

void BarVolume::setBarColorMid(const QColor& color) {
    if (store(m_barColorMid, color))
        update();
}

void BarVolume::setBarColorEnd(const QColor& color) {
    if (store(m_barColorEnd, color))
        update();
}
