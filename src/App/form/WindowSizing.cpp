/*
 * Turns a screen's pixel ratio and available width into the main window's stylesheet, tab strip
 * height, logo and button sizes, and fitted window size. setScreen stores the ratio and width, and
 * the UI factor derived from the width, for the const getters to compute from. buildSizeFactors
 * fills a resolution table that the window reads through sizeFactors. A screen-change counter is
 * shared by the whole program.
 */
#include "form/WindowSizing.h"

#include <QtGlobal>

#include <cmath>

namespace {

// One file-level count shared by every WindowSizing instance.
int screenChanges = 0;

// std::lround rounds halves away from zero, so 27.5 becomes 28.
int rounded(double value) {
    return int(std::lround(value));
}

} // namespace

// The width test comes second, so a screen wider than 3000 takes the large sheet even when its
// ratio is above 1.5.
QString WindowSizing::styleSheetFor(double ratio, int screenWidth) {
    QString path = QStringLiteral(":/customization.css");
    if (ratio > 1.5)
        path = QStringLiteral(":/customization_zoom.css");
    if (screenWidth > 3000)
        path = QStringLiteral(":/customization_large.css");
    return path;
}

// For example, base 60, UI factor 2.0 and ratio 1.5 give 80.
int WindowSizing::barHeightFor(int baseHeight, double ui, double ratio) {
    return int(baseHeight * ui / ratio);
}

int WindowSizing::logoSideFor(double ratio) {
    // For example, ratio 1.5 gives 28, and ratio 1.25 gives 33 after truncation.
    return int(42 / ratio);
}

QSize WindowSizing::fittedSize(const QSize& window, const QRect& available) {
    // For example, an available area of 1920x1040 caps the window at 1536x832, so a 1600x800
    // window becomes 1536x800.
    const int width = int(0.8 * available.width());
    const int height = int(0.8 * available.height());
    return QSize(window.width() > width ? width : window.width(),
                 window.height() > height ? height : window.height());
}

void WindowSizing::buildSizeFactors() {
    struct Row {
        const char* resolution;
        double percent;
        double factor;
        double font;
    };
    static const Row rows[] = {
        {"1920x1080", 100, 1.0, -1}, {"1920x1080", 125, 1.0, -1}, {"1920x1080", 150, 1.0, -1},
        {"1920x1080", 175, 1.0, -1}, {"2560x1440", 100, 1.0, -1}, {"2560x1440", 125, 1.0, -1},
        {"2560x1440", 150, 1.2, -1}, {"2560x1440", 175, 1.2, 14}, {"2560x1440", 200, 1.3, 13},
        {"2560x1440", 225, 1.3, 13}, {"2560x1600", 100, 1.0, 16}, {"2560x1600", 125, 1.0, 15},
        {"2560x1600", 150, 1.2, 14}, {"2560x1600", 175, 1.3, 14}, {"2560x1600", 200, 1.3, 13},
        {"2560x1600", 225, 1.3, 12}, {"2560x1600", 250, 1.5, 13}, {"2560x1600", 300, 1.5, 13},
        {"2736x1824", 100, 1.6, 17}, {"2736x1824", 125, 1.6, 17}, {"2736x1824", 150, 1.6, 16},
        {"2736x1824", 175, 1.6, 16}, {"2736x1824", 200, 1.6, 15}, {"2736x1824", 225, 1.6, 15},
        {"2736x1824", 250, 1.7, 14}, {"2736x1824", 300, 1.7, 14}, {"3840x2160", 100, 5.0, 26},
        {"3840x2160", 125, 2.2, 26}, {"3840x2160", 150, 2.2, 26}, {"3840x2160", 175, 2.2, 26},
        {"3840x2160", 200, 2.2, 18}, {"3840x2160", 225, 2.2, 18}, {"3840x2160", 250, 2.2, 18},
        {"3840x2160", 300, 1.8, 19}, {"3840x2160", 350, 2.3, 19},
    };
    // Cleared first, so calling this again rebuilds the table from the rows alone.
    m_sizeFactors.clear();
    for (const Row& row : rows)
        m_sizeFactors[QLatin1String(row.resolution)].insert(row.percent,
                                                            qMakePair(row.factor, row.font));
}

bool WindowSizing::setScreen(double pixelRatio, int availableWidth) {
    // Compared within 1e-6 so that float noise is not reported as a change. The first call
    // compares against the default of 1.0.
    const bool changed = pixelRatio >= m_scaleFactor + 1e-6 || pixelRatio <= m_scaleFactor - 1e-6;
    m_scaleFactor = pixelRatio;
    m_availableWidth = availableWidth;
    m_uiScaleFactor = availableWidth > 3000 ? 2.0 : 1.0;
    return changed;
}

QSize WindowSizing::logoSize(const QSize& current, bool titleImage) const {
    if (titleImage)
        return QSize(rounded(current.width() * m_uiScaleFactor),
                     rounded(current.height() * m_uiScaleFactor));
    const int side = rounded(logoSide() * m_uiScaleFactor);
    return QSize(side, side);
}

int WindowSizing::maximiseGlyphSize() const {
    // qMax keeps the divisor at least 1 for ratios below 1. For example, UI factor 1 with ratio
    // 1.5 gives 18, ratio 2.0 gives 9, and UI factor 2 gives 36.
    const int divisor = m_uiScaleFactor > 1.0 ? 1 : qMax(1, int(m_scaleFactor));
    return int(m_uiScaleFactor * 18 / divisor);
}

int WindowSizing::countScreenChange() {
    return ++screenChanges;
}

int WindowSizing::screenChangeCount() {
    return screenChanges;
}
