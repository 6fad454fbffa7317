#pragma once

#include <QLatin1String>
#include <QRect>
#include <QWidget>

/// A named child widget at a fixed rectangle, as a designer form without layouts places it.
template <typename W> W* placeFixed(QWidget* parent, const char* name, const QRect& rect) {
    auto* widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(rect);
    return widget;
}
