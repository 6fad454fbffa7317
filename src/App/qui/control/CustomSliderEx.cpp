/*
 * Puts a ChildQSlider between two stretches and paints a value label above each step, with the
 * chosen step's label in red. A change of the slider position is looked up in the step-to-value
 * map and emitted as slotSetValue. All colours are then reset before the chosen one is marked, so
 * the next paint shows a single red label.
 */
#include "qui/control/CustomSliderEx.h"

#include "qui/control/ChildQSlider.h"

#include "QsLog.h"

#include <QPainter>
#include <QVBoxLayout>

CustomSliderEx::CustomSliderEx(QWidget* parent) : QWidget(parent) {
    // Steps 1 and 2 carry the same value on purpose.
    const int values[] = {800, 1200, 1200, 1600};
    for (int i = 0; i < 4; ++i)
        m_marks.insert(i, Mark{Qt::black, values[i]});

    auto* layout = new QVBoxLayout(this);
    m_slider = new ChildQSlider(this);
    m_slider->setObjectName(QStringLiteral("CustomSlider"));
    m_slider->setRange(0, 3);
    m_slider->setValue(0);
    layout->addStretch(2);
    layout->addWidget(m_slider);
    layout->addStretch(1);
    m_slider->show();
    connect(m_slider, &QAbstractSlider::valueChanged, this, &CustomSliderEx::onValueChanged);
}

CustomSliderEx::~CustomSliderEx() = default;

void CustomSliderEx::setSliderScaleRange(int minimum, int maximum) {
    // The labels are spaced by the range, so an empty one has no spacing.
    if (minimum != 0 || maximum < 1) {
        QLOG_WARN() << "Failed to setSliderScaleRange: " << minimum << maximum;
        return;
    }
    // The minimum stays 0, so the slider value doubles as the key into m_marks.
    m_slider->setRange(0, maximum);
}

void CustomSliderEx::onValueChanged(int value) {
    emit slotSetValue(m_marks[value].value);
    const int count = m_marks.size();
    for (int i = 0; i < count; ++i)
        m_marks[i].colour = Qt::black;
    // update only schedules a repaint, so the red colour set after it is still what gets painted.
    update();
    m_marks[value].colour = Qt::red;
}

QPoint CustomSliderEx::labelPosition(int i) const {
    const int range = m_slider->maximum() - m_slider->minimum();
    // Example: a slider 310 wide with range 3 spaces steps (310 - 10) / 3 = 100 apart, so label 2
    // starts at x 200, 10 above the slider's top.
    return QPoint(range < 1 ? 0 : ((m_slider->width() - 10) / range) * i, m_slider->y() - 10);
}

void CustomSliderEx::paintEvent(QPaintEvent* event) {
    const int range = m_slider->maximum() - m_slider->minimum();
    if (range >= 1) {
        QPainter painter(this);
        int i = 0;
        for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it, ++i) {
            painter.setPen(it->colour);
            // i counts along the map's key order, which is 0 to 3 as inserted.
            painter.drawText(labelPosition(i), QString::number(m_marks.value(i).value));
        }
    }
    QWidget::paintEvent(event);
}
