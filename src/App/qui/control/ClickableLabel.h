#pragma once

#include "qui/control/WithCustomData.h"

#include <QLabel>

#include <QMouseEvent>

/// A label that opens its link when pressed (a web address in the browser, anything else as a
/// local file), or else reports the press.
class ClickableLabel : public QLabel, public WithCustomData {
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget* parent = nullptr);
    ~ClickableLabel() override;

signals:
    void clicked(QMouseEvent* e);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    /// An http or https link opens as that address; any other text as a local file.
    void openLink() const;
};
