/*
 * Reads and writes the page zoom levels held in the program's settings, and looks up a recommended
 * level for a screen. A screen's available size picks a screen class and the scale percent is
 * clamped to that class's range before the table lookup. Saved levels are one comma-separated text
 * in tab order, and storedLevel reads one entry back with range checks.
 */
#include "form/ZoomLevels.h"

#include "config/AppConfig.h"
#include "config/Configurations.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <algorithm>

// Binds to the program's settings object by reference; it has to outlive this object.
ZoomLevels::ZoomLevels() : m_config(Configurations::get()->appConfig) {}

double ZoomLevels::findZoomValue(const QRect& available, int percent) {
    // Screen class -> scale percent -> zoom level.
    static const QMap<QString, QMap<int, double>> table = {
        {QStringLiteral("1920x1080"), {{100, -0.1}, {125, -1.3}, {150, -2.4}, {175, -3.4}}},
        {QStringLiteral("2560x1440"),
         {{100, 1.0}, {125, 0.1}, {150, -1.3}, {175, -2.0}, {200, -2.4}}},
        {QStringLiteral("2560x1600"), {{125, 0.5}, {150, -0.5}, {175, -1.0}, {200, -1.9}}},
        {QStringLiteral("2736x1824"),
         {{125, 1.4}, {150, 0.1}, {175, -0.4}, {200, -1.1}, {225, -1.8}, {250, -2.6}}},
        {QStringLiteral("3840x2160"),
         {{100, 3.0}, {125, 2.0}, {150, 1.0}, {175, 0.0}, {200, -0.5}}},
    };
    const int width = available.width();
    const int height = available.height();
    QString screenClass;
    // The width picks the class and, only within the 2560 band, the height splits it. For example,
    // 1920 wide at 200 % clamps to 175 and gives -3.4, while 2560x1600 at 100 % clamps to 125 and
    // gives 0.5.
    if (width <= 2048) {
        screenClass = QStringLiteral("1920x1080");
        percent = std::clamp(percent, 100, 175);
    } else if (width <= 2560) {
        if (height <= 1440) {
            screenClass = QStringLiteral("2560x1440");
            percent = std::clamp(percent, 100, 200);
        } else {
            screenClass = QStringLiteral("2560x1600");
            percent = std::clamp(percent, 125, 200);
        }
    } else if (width <= 2736) {
        screenClass = QStringLiteral("2736x1824");
        percent = std::clamp(percent, 125, 250);
    } else if (width <= 3840) {
        // Widths from 2737 to 3840 keep their percent unclamped, so 250 % finds no entry there and
        // gives 1.0.
        screenClass = QStringLiteral("3840x2160");
    } else {
        screenClass = QStringLiteral("3840x2160");
        percent = std::clamp(percent, 100, 200);
    }
    const auto row = table.constFind(screenClass);
    if (row == table.constEnd())
        return 1.0;
    // A percent between the table's keys, such as 110, also falls back to 1.0.
    return row->value(percent, 1.0);
}

double ZoomLevels::levelForPixelRatio(double pixelRatio) const {
    if (pixelRatio > 1.5)
        return -2.0;
    bool ok = false;
    const double level = m_config.defaultZoomFactor.toDouble(&ok);
    return ok ? level : 0.0;
}

void ZoomLevels::save(const QVector<double>& levels) {
    if (levels.isEmpty())
        return;
    QStringList texts;
    for (double level : levels)
        texts << QString::number(level, 'g', 6);
    m_config.setZoomLevel(texts.join(QLatin1Char(',')));
}

std::optional<double> ZoomLevels::storedLevel(int index, int tabCount) const {
    const QString stored = m_config.zoomLevel;
    if (stored.isEmpty())
        return std::nullopt;
    const QStringList levels = stored.split(QLatin1Char(','));
    // A list longer than the strip is rejected as a whole, not just the entries past the end.
    if (levels.size() > tabCount || index < 0 || index >= levels.size())
        return std::nullopt;
    bool ok = false;
    const double level = levels.at(index).trimmed().toDouble(&ok);
    // A zero entry counts as no stored level, so the caller keeps its own level for that page.
    if (!ok || (level < 1e-6 && level > -1e-6))
        return std::nullopt;
    return std::clamp(level, -5.0, 5.0);
}
