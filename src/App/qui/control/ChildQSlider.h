#pragma once

#include <QSlider>

/// A horizontal step slider whose presses jump straight to the nearest step, never dragging.
class ChildQSlider : public QSlider {
    Q_OBJECT
public:
    explicit ChildQSlider(QWidget* parent = nullptr);
    ~ChildQSlider() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
