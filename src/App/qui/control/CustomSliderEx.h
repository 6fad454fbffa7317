#pragma once

#include <QColor>
#include <QMap>
#include <QWidget>

class ChildQSlider;

/// A four-step slider with a value label above each step; the chosen step's label is red.
class CustomSliderEx : public QWidget {
    Q_OBJECT
public:
    /// The label of one step.
    struct Mark {
        QColor colour = Qt::black;
        int value = 0;
    };

    explicit CustomSliderEx(QWidget* parent = nullptr);
    ~CustomSliderEx() override;

    /// Only ranges from 0 to at least 1; others are refused with a warning.
    void setSliderScaleRange(int minimum, int maximum);
    ChildQSlider* slider() const { return m_slider; }
    QMap<int, Mark> marks() const { return m_marks; }
    /// Where the label of step i starts, in the widget's coordinates; the range must not be 0.
    QPoint labelPosition(int i) const;

signals:
    void slotSetValue(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onValueChanged(int value);

    QMap<int, Mark> m_marks;
    ChildQSlider* m_slider = nullptr;
};
