#pragma once

#include <QProxyStyle>

/// A proxy style that draws a device tab as its outline, its name and fixed status pictures.
class CustomTabStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};
