/*
 * A label that, on a left, right or middle press, opens its link() as a local file path, or emits
 * clicked with the press event when the link is empty.
 */
#include "form/dialog/ClickableLabel.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent) {}

ClickableLabel::~ClickableLabel() = default;

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    // Other buttons are ignored, and no press reaches QLabel's own handler.
    if (button != Qt::LeftButton && button != Qt::RightButton && button != Qt::MiddleButton)
        return;
    if (!link().isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(link()));
    else
        emit clicked(event);
}
