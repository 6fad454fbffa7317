#pragma once

#include <QRect>
#include <QVector>

#include <optional>

struct AppConfig;

/// The zoom of the main window's pages as data: the level every page takes when the screen's
/// pixel ratio changes, the levels kept in "BrowserSetting/ZoomLevel" in tab order, and the
/// recommended level of a screen. The window applies the levels to its page views.
class ZoomLevels {
public:
    /// Over the program's settings.
    ZoomLevels();
    explicit ZoomLevels(AppConfig& config) : m_config(config) {}

    /// The recommended zoom level of a screen class and scale percent; 1.0 without an entry.
    static double findZoomValue(const QRect& available, int percent);

    /// The level for every page after the pixel ratio changed: -2 above 1.5, else the default
    /// zoom setting (0 when it is no number).
    double levelForPixelRatio(double pixelRatio) const;
    /// Stores the levels of the pages in tab order; an empty list stores nothing.
    void save(const QVector<double>& levels);
    /// The stored level of the page at `index` while the strip holds `tabCount` tabs, clamped
    /// to [-5, 5]; none when the list is empty, longer than the strip or too short, or the
    /// entry is no number or zero.
    std::optional<double> storedLevel(int index, int tabCount) const;

private:
    AppConfig& m_config;
};
