#pragma once

#include <QMap>
#include <QPair>
#include <QRect>
#include <QSize>
#include <QString>

/// The main window's fit to its screen as numbers: the two scale factors, the tab strip's base
/// height and the resolution table, with the arithmetic that turns them into sizes. The window
/// applies the results to its widgets.
class WindowSizing {
public:
    /// Resolution text ("1920x1080") -> scale percent -> (size factor, font point size; -1
    /// keeps the font).
    using SizeFactors = QMap<QString, QMap<double, QPair<double, double>>>;

    /// The stylesheet for a pixel ratio and the width of the window's screen.
    static QString styleSheetFor(double scaleFactor, int screenWidth);
    /// The tab strip height for the base height and the two factors (truncated).
    static int barHeightFor(int baseHeight, double uiScaleFactor, double scaleFactor);
    /// The logo's side before the UI factor is applied (truncated).
    static int logoSideFor(double scaleFactor);
    /// The window size on a screen's available area: each side that is larger than 80 % of
    /// the area shrinks to it; the window never grows.
    static QSize fittedSize(const QSize& window, const QRect& available);

    /// Fills the resolution table.
    void buildSizeFactors();
    const SizeFactors& sizeFactors() const { return m_sizeFactors; }

    /// Takes the pixel ratio of the screen and the available width of the window's screen;
    /// true when the ratio differs from the one before (the pages' zoom follows it).
    bool setScreen(double pixelRatio, int availableWidth);

    double uiScaleFactor() const { return m_uiScaleFactor; }
    double scaleFactor() const { return m_scaleFactor; }
    /// The stylesheet, strip height and logo side for the screen last given.
    QString styleSheet() const { return styleSheetFor(m_scaleFactor, m_availableWidth); }
    int barHeight() const { return barHeightFor(m_barBaseHeight, m_uiScaleFactor, m_scaleFactor); }
    int barBaseHeight() const { return m_barBaseHeight; }
    int logoSide() const { return logoSideFor(m_scaleFactor); }
    /// The logo's size: a product's title image keeps its shape and grows by the UI factor,
    /// the plain logo is a square of the logo side times the UI factor (both rounded).
    QSize logoSize(const QSize& current, bool titleImage) const;
    /// The glyph size of the maximise and restore button.
    int maximiseGlyphSize() const;

    /// Counts a screen change for the whole program and returns the new count.
    static int countScreenChange();
    /// The number of screen changes counted so far.
    static int screenChangeCount();

private:
    double m_uiScaleFactor = 1.0;
    double m_scaleFactor = 1.0;
    int m_barBaseHeight = 60;
    int m_availableWidth = 0;
    SizeFactors m_sizeFactors;
};
