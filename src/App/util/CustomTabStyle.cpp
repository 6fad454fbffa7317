/*
 * Paints tab bar tabs by hand: each tab gets its outline, its text 10 pixels from the left edge
 * and four fixed resource pictures at set x offsets, each picture centred on half the tab's
 * height. Every other element, and any option that is not a tab option, goes to the base proxy
 * style.
 */
#include "util/CustomTabStyle.h"

#include <QPainter>
#include <QPixmap>
#include <QStyleOptionTab>

void CustomTabStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
    // Anything that is not a tab, or whose option does not cast to a tab option, is drawn by
    // QProxyStyle unchanged.
    if (element != CE_TabBarTab || !tab) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const QRect r = tab->rect;
    painter->drawRect(r);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The centre is half the tab's height from the painter's origin, not from the tab's top.
    const int c = r.height() / 2;
    painter->drawText(QPoint(r.left() + 10, c - painter->fontMetrics().height() / 2), tab->text);
    const struct {
        const char* path;
        int x;
    } pictures[] = {{":/resource/image/laserControl/laserControl.png", 10},
                    {":/resource/image/status/usb.png", 90},
                    {":/resource/image/status/bluetooth_disabled.png", 102},
                    {":/resource/image/status/battery_full.png", 114}};
    // Each picture is loaded again on every paint, and its top is set so that its middle falls at
    // c.
    for (const auto& p : pictures) {
        const QPixmap picture(QLatin1String(p.path));
        painter->drawPixmap(r.left() + p.x, c - picture.height() / 2, picture);
    }
}
