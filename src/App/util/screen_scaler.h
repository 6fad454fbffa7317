#pragma once

#include <QHash>
#include <QMap>
#include <QMargins>
#include <QObject>
#include <QPair>
#include <QSize>
#include <QString>

class QFont;
class QIcon;
class QLayout;
class QSpacerItem;
class QWidget;

/// (size factor, font point size); -1 as point size scales each widget's own font instead.
using UISizeFactor = QPair<double, double>;
/// Resolution key ("2560x1440") → scale percent → factor pair; owned by each window.
using UISizeFactorTable = QMap<QString, QMap<double, UISizeFactor>>;

/// Scales the native windows for the current screen: the scale factor against a base size,
/// the windows' per-resolution tables, and saved widget geometry re-applied times a factor.
class ScreenScaler : public QObject {
    Q_OBJECT
public:
    static ScreenScaler* instance();

    void setBaseSize(int width, int height);
    void updateScaleFactor();
    double getScaleFactor() const;
    /// (size key "WxHxP", factor pair) for the current screen.
    QPair<QString, UISizeFactor> findUISizeFactorValue(const UISizeFactorTable& table) const;
    void saveOriginalSizes(QWidget* widget);
    void scaleWidget(QWidget* widget, float sizeFactor, float fontFactor, int fontPointSize,
                     bool skipFixedSize, const QString& excludeNames);
    void rescaleWidget(QWidget* widget, double factor);
    void applyScale(QWidget* widget, double factor);
    QIcon scaledIcon(const QString& path) const;
    void showWidgetAndChildSizes(QWidget* widget) const;
    /// The font times the factor. A font sized in pixels has no point size (-1): its pixel
    /// size is scaled instead, and never below one pixel.
    static QFont scaledFont(const QFont& font, double factor);

    /// The size key last applied to each window; the windows read and write it.
    QMap<QWidget*, QString> m_appliedSizeKeys;

    int savedWidgetCount() const { return m_originalSizes.size(); }
    int savedLayoutCount() const { return m_layoutSpacings.size(); }

private:
    ScreenScaler();
    void saveLayout(QLayout* layout);
    void watch(QWidget* widget);
    void watch(QLayout* layout);
    void setScaledFont(QWidget* widget, float fontFactor, int fontPointSize) const;
    void applyLayout(QLayout* layout, double factor);

    int m_baseWidth = 1920;
    int m_baseHeight = 1080;
    double m_scaleFactor = 1.0;
    QHash<QWidget*, QSize> m_originalSizes;
    QHash<QWidget*, QSize> m_originalMinSizes;
    QHash<QWidget*, QSize> m_originalMaxSizes;
    QHash<QLayout*, int> m_layoutSpacings;
    QHash<QLayout*, QMargins> m_layoutMargins;
    /// Spacer hints as first seen, so passes never compound them.
    QHash<const void*, QSize> m_spacerHints;
    QHash<QLayout*, QList<const void*>> m_layoutSpacers;
};
