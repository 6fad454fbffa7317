/*
 * Turns a label into a press target. A left, right or middle press either opens the label's link
 * or, when there is no link, reports the press through clicked.
 */
#include "qui/control/ClickableLabel.h"

#include "systems/DesktopLauncher.h"
#include "systems/UrlOpener.h"

#include <QMouseEvent>
#include <QUrl>

ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent) {}

ClickableLabel::~ClickableLabel() = default;

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    // Presses of any other mouse button are ignored.
    if (button != Qt::LeftButton && button != Qt::RightButton && button != Qt::MiddleButton)
        return;
    if (!link().isEmpty())
        openLink();
    else
        emit clicked(event);
}

void ClickableLabel::openLink() const {
    // The developer tool stores a web address here: as a file URL it would never open.
    const QUrl url(link(), QUrl::StrictMode);
    // The scheme is lower-cased first, so an upper-case HTTPS link also opens as an address.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        UrlOpener::system().open(url);
    else
        DesktopLauncher::instance().openUrl(QUrl::fromLocalFile(link()));
}
