/*
 * Keeps the screen size and DPI in shared static fields and scales numbers and layouts by the DPI
 * factor. init and scaleLayouts fill the fields from a screen and call setDpi, which derives
 * dpiFactor; scaled and scaleByDpi only multiply by it. Until one of them runs, dpiFactor is 0 and
 * every scaled value is 0.
 */
#include "util/StyleHelper.h"

#include "QsLog.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

int StyleHelper::screenWidth = 1920;
int StyleHelper::screenHeight = 1080;
int StyleHelper::dpi = 96;
// 0 rather than 1, so any scaling done before init yields zero.
double StyleHelper::dpiFactor = 0;

StyleHelper::StyleHelper() {
    init();
}

void StyleHelper::init() {
    // Without a screen (no display at all) the fields keep their values.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    screenWidth = screen->geometry().width();
    screenHeight = screen->geometry().height();
    setDpi(screen->logicalDotsPerInchX());
}

void StyleHelper::setDpi(double logicalDpi) {
    dpi = int(logicalDpi);
    // The DPI is truncated first: a logical DPI of 144.7 gives dpi 144 and a factor of 1.5, while
    // 96 gives 1.
    dpiFactor = double(dpi) / 96;
}

double StyleHelper::scaled(double value) {
    return value * dpiFactor;
}

double StyleHelper::scaleByDpi(double value) {
    return scaled(value);
}

void StyleHelper::scaleLayouts(QScreen* screen, QWidget* widget) {
    if (!screen || !widget)
        return;
    screenWidth = screen->geometry().width();
    screenHeight = screen->geometry().height();
    setDpi(screen->logicalDotsPerInchX());
    QLOG_DEBUG() << "StyleHelper::scaleLayouts dpi:" << dpi << "dpiFactor:" << dpiFactor;
    // Each result is truncated: a margin of 11 at factor 1.5 gives 16. Values are scaled from
    // their current state, so a second call on the same widget multiplies them again.
    const auto scaled = [](int value) { return int(value * dpiFactor); };
    for (QLayout* layout : widget->findChildren<QLayout*>()) {
        const QMargins m = layout->contentsMargins();
        layout->setContentsMargins(scaled(m.left()), scaled(m.top()), scaled(m.right()),
                                   scaled(m.bottom()));
        // Grid and form layouts hold separate horizontal and vertical spacings, so each is scaled
        // on its own; other layouts have a single spacing.
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            grid->setHorizontalSpacing(scaled(grid->horizontalSpacing()));
            grid->setVerticalSpacing(scaled(grid->verticalSpacing()));
        } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
            form->setHorizontalSpacing(scaled(form->horizontalSpacing()));
            form->setVerticalSpacing(scaled(form->verticalSpacing()));
        } else {
            layout->setSpacing(scaled(layout->spacing()));
        }
    }
}
