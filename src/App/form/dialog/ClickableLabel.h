#pragma once

#include "form/dialog/WithCustomData.h"

#include <QLabel>

#include <QMouseEvent>

/// A label that opens its link as a local file when pressed, or else reports the press.
class ClickableLabel : public QLabel, public WithCustomData {
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget* parent = nullptr);
    ~ClickableLabel() override;

signals:
    void clicked(QMouseEvent* e);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
