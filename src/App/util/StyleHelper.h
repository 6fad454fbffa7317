#pragma once

class QScreen;
class QWidget;

/// Screen metrics shared by the widget styling, and scaling by the screen's logical DPI.
class StyleHelper {
public:
    /// Fills the screen fields from the primary screen.
    StyleHelper();

    /// Sets screenWidth, screenHeight, dpi and dpiFactor from the primary screen.
    static void init();
    /// value × dpiFactor.
    static double scaled(double value);
    /// The same as scaled.
    static double scaleByDpi(double value);
    /// dpiFactor for a logical DPI: the DPI truncated to whole dots, over 96.
    static void setDpi(double logicalDpi);
    /// Fills the screen fields from the screen, then scales the margins and spacings of every
    /// layout below the widget by the DPI factor.
    static void scaleLayouts(QScreen* screen, QWidget* widget);

    static int screenWidth;
    static int screenHeight;
    static int dpi;
    static double dpiFactor;
};
