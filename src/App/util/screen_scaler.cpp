/*
 * Scales native widget trees to fit the current screen. For each widget it saves the size, minimum
 * and maximum once per address, and for each layout the spacing and margins; both are dropped
 * again when the object is destroyed. applyScale and scaleWidget then set geometry to those saved
 * values times a factor, so a second pass with another factor starts from the originals, not from
 * the last result. updateScaleFactor derives the global factor from the screen against the base
 * size, and findUISizeFactorValue picks a window's (size factor, font size) pair for the screen's
 * resolution class and scale percent. Saving must come before scaling: scaleWidget and
 * rescaleWidget save a widget they have not seen, but saving it again later records the current,
 * possibly scaled, geometry as the new originals.
 */
#include "util/screen_scaler.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "util/MainScreenValues.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QScreen>
#include <QSpacerItem>
#include <QTabBar>

#include <cmath>

namespace {

// A maximum of this value on both axes means no maximum was ever set, so such maxima are left
// alone instead of being multiplied.
constexpr int kUnbounded = QWIDGETSIZE_MAX;

// Truncates toward zero: a width of 15 at factor 1.5 is 22.5 and becomes 22.
QSize times(const QSize& size, double factor) {
    return QSize(int(size.width() * factor), int(size.height() * factor));
}

QMargins times(const QMargins& m, double factor) {
    return QMargins(int(m.left() * factor), int(m.top() * factor), int(m.right() * factor),
                    int(m.bottom() * factor));
}

// Clamps the size into the widget's current limits; if the minimum exceeds the maximum, the
// maximum wins because boundedTo runs last.
QSize bounded(const QSize& size, const QWidget* widget) {
    return size.expandedTo(widget->minimumSize()).boundedTo(widget->maximumSize());
}

} // namespace

// Built on the first call with the application object as its parent, so it lives as long as the
// application.
ScreenScaler* ScreenScaler::instance() {
    static ScreenScaler* const scaler = new ScreenScaler;
    return scaler;
}

ScreenScaler::ScreenScaler() : QObject(QCoreApplication::instance()) {}

void ScreenScaler::setBaseSize(int width, int height) {
    m_baseWidth = width;
    m_baseHeight = height;
}

// The smaller of the two ratios keeps the base layout inside both dimensions: a 3840×1600 screen
// against 1920×1080 gives min(2.0, 1.48) = 1.48. Without a screen the previous factor stays, which
// is 1.0 at start; setBaseSize must be called before this for its base to count.
void ScreenScaler::updateScaleFactor() {
    if (!RunEnv::screen) {
        QLOG_DEBUG() << "RunEnv::screen is nullptr.";
        return;
    }
    const QSize size = RunEnv::screen->size();
    m_scaleFactor = qMin(double(size.width()) / m_baseWidth, double(size.height()) / m_baseHeight);
    QLOG_DEBUG() << "ScreenScaler::updateScaleFactor "
                 << "screenSize:w " << size.width() << " h " << size.height() << ",baseWidth:w "
                 << m_baseWidth << " h " << m_baseHeight << " m_scaleFactor:" << m_scaleFactor;
}

double ScreenScaler::getScaleFactor() const {
    QLOG_DEBUG() << "ScreenScaler::getScaleFactor=" << m_scaleFactor;
    return m_scaleFactor;
}

// The available width picks one of five resolution classes, and the height only splits 2560-wide
// screens into the 1600 and 1440 rows; the scale percent is then clamped into that class's range.
// Example: 2560×1392 at 150 % gives the row "2560x1440", percent 150 and key "2560x1440x150",
// while 1366 wide at 200 % falls in the 1920x1080 class and is clamped to 175.
QPair<QString, UISizeFactor>
ScreenScaler::findUISizeFactorValue(const UISizeFactorTable& table) const {
    const int w = screenAvailableRect.width();
    const int h = screenAvailableRect.height();
    int p = screenScalePercent;
    int cw, ch, low, high;
    if (w <= 2048) {
        cw = 1920, ch = 1080, low = 100, high = 175;
    } else if (w <= 2560 && h > 1440) {
        cw = 2560, ch = 1600, low = 100, high = 300;
    } else if (w <= 2560) {
        cw = 2560, ch = 1440, low = 100, high = 225;
    } else if (w <= 2736) {
        cw = 2736, ch = 1824, low = 125, high = 250;
    } else {
        cw = 3840, ch = 2160, low = 100, high = 350;
    }
    p = qBound(low, p, high);
    QLOG_DEBUG() << "findUISizeFactorValue calculate SceenRect width:" << cw << " height:" << ch
                 << " scale: " << p;
    const QString resolution = QStringLiteral("%1x%2").arg(cw).arg(ch);
    const QString sizeKey = resolution + QStringLiteral("x%1").arg(p);
    // Fallback pair when the table lacks the row or the percent: size factor 1.0, and point size
    // -1, which makes fonts scaled rather than set.
    UISizeFactor value(1.0, -1.0);
    const auto row = table.constFind(resolution);
    if (row != table.constEnd() && row->contains(double(p))) {
        value = row->value(double(p));
        QLOG_DEBUG() << "findUISizeFactorValue get desiredUISizeFactorValue:" << value;
    } else {
        QLOG_DEBUG() << "findUISizeFactorValue  the uisizeFactor value was not found.default "
                        "desiredUISizeFactorValue:"
                     << value;
    }
    // The key is returned with the fallback pair too, not only when a table entry was found.
    return qMakePair(sizeKey, value);
}

// The destroyed handler is connected once per widget: the first save calls this before inserting
// the widget, and any later save finds it already present.
void ScreenScaler::watch(QWidget* widget) {
    if (m_originalSizes.contains(widget))
        return;
    // Keys are addresses: a destroyed widget leaves, so a later one at its address starts fresh.
    connect(widget, &QObject::destroyed, this, [this, widget] {
        m_originalSizes.remove(widget);
        m_originalMinSizes.remove(widget);
        m_originalMaxSizes.remove(widget);
        m_appliedSizeKeys.remove(widget);
    });
}

void ScreenScaler::watch(QLayout* layout) {
    if (m_layoutSpacings.contains(layout))
        return;
    // A destroyed layout also drops the spacer hints that applyScale recorded under it.
    connect(layout, &QObject::destroyed, this, [this, layout] {
        m_layoutSpacings.remove(layout);
        m_layoutMargins.remove(layout);
        for (const void* spacer : m_layoutSpacers.take(layout))
            m_spacerHints.remove(spacer);
    });
}

// Records the geometry of the widget and, recursively, of every child widget and every layout
// reached from them, replacing whatever was saved before for those addresses.
void ScreenScaler::saveOriginalSizes(QWidget* widget) {
    if (!widget)
        return;
    watch(widget);
    m_originalSizes.insert(widget, widget->size());
    m_originalMinSizes.insert(widget, widget->minimumSize());
    m_originalMaxSizes.insert(widget, widget->maximumSize());
    if (widget->layout())
        saveLayout(widget->layout());
    for (QObject* child : widget->children()) {
        if (child->isWidgetType())
            saveOriginalSizes(static_cast<QWidget*>(child));
    }
}

// Nested layouts are followed through their items; widgets inside them are saved by the widget
// recursion, not here.
void ScreenScaler::saveLayout(QLayout* layout) {
    watch(layout);
    m_layoutSpacings.insert(layout, layout->spacing());
    m_layoutMargins.insert(layout, layout->contentsMargins());
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout* inner = layout->itemAt(i)->layout())
            saveLayout(inner);
    }
}

// An 11-pixel font at factor 1.5 becomes lround(16.5) = 17 pixels, while point sizes stay
// fractional: 9 pt at 1.5 becomes 13.5 pt.
QFont ScreenScaler::scaledFont(const QFont& font, double factor) {
    QFont scaled = font;
    if (font.pointSizeF() > 0)
        scaled.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        scaled.setPixelSize(qMax(1, int(std::lround(font.pixelSize() * factor))));
    return scaled;
}

// With -1 the widget's current font is multiplied, so each pass scales the result of the last one.
// Any other value is set as an absolute point size, two points smaller for the two named text
// widgets.
void ScreenScaler::setScaledFont(QWidget* widget, float fontFactor, int fontPointSize) const {
    QFont font = widget->font();
    if (fontPointSize == -1) {
        font = scaledFont(font, fontFactor);
    } else {
        const QString name = widget->objectName();
        const bool reduced =
            name == QLatin1String("teText") || name == QLatin1String("teTranslation");
        font.setPointSize(reduced ? fontPointSize - 2 : fontPointSize);
    }
    widget->setFont(font);
}

namespace {

// Whether an ancestor's name occurs in the exclude text. An empty name never does: an empty
// text is part of every text, and would skip nearly every widget of a form built in code.
bool ancestorExcluded(const QWidget* widget, const QString& excludeNames) {
    // Ancestors are matched by substring against the whole comma-separated text, not against its
    // items: an ancestor named "Frame" matches "mainFrame,side".
    for (const QWidget* p = widget->parentWidget(); p; p = p->parentWidget()) {
        if (!p->objectName().isEmpty() && excludeNames.contains(p->objectName()))
            return true;
    }
    return false;
}

} // namespace

// Widget sizes come from the saved originals, while fonts, icon sizes and label pictures are
// scaled from their current values. The root is skipped only on an exact name match, and each
// descendant at any depth, found by findChildren, is handled on its own.
void ScreenScaler::scaleWidget(QWidget* widget, float sizeFactor, float fontFactor,
                               int fontPointSize, bool skipFixedSize, const QString& excludeNames) {
    if (!widget)
        return;
    if (!m_originalSizes.contains(widget)) {
        QLOG_DEBUG() << "to save originalSizes:" << widget->objectName();
        saveOriginalSizes(widget);
    }
    // SkipEmptyParts turns an empty exclude text into an empty list, so a widget without a name is
    // never excluded by an exact match.
    const QStringList excluded = excludeNames.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!excluded.contains(widget->objectName())) {
        const QSize size = m_originalSizes.value(widget, widget->size());
        widget->resize(bounded(times(size, sizeFactor), widget));
        setScaledFont(widget, fontFactor, fontPointSize);
    }
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        if (!excludeNames.isEmpty() &&
            (excluded.contains(child->objectName()) || ancestorExcluded(child, excludeNames)))
            continue;
        // Fixed means the minimum equals the maximum on both axes, as setFixedSize leaves it.
        const bool fixed = child->minimumWidth() == child->maximumWidth() &&
                           child->maximumHeight() == child->minimumHeight();
        if (fixed && skipFixedSize)
            continue;
        // A child added after saving has no originals and falls back to its current size.
        const QSize size = times(m_originalSizes.value(child, child->size()), sizeFactor);
        // Limits are scaled before the resize, because bounded clamps to the child's limits and
        // would otherwise pin it to its old fixed size.
        if (fixed) {
            const QSize min = m_originalMinSizes.value(child, child->minimumSize());
            const QSize max = m_originalMaxSizes.value(child, child->maximumSize());
            // A minimum of zero on either axis is kept as it is.
            if (min.width() > 0 && min.height() > 0)
                child->setMinimumSize(times(min, sizeFactor));
            if (!(max.width() == kUnbounded && max.height() == kUnbounded))
                child->setMaximumSize(times(max, sizeFactor));
        }
        child->resize(bounded(size, child));
        setScaledFont(child, fontFactor, fontPointSize);
        if (auto* button = qobject_cast<QAbstractButton*>(child);
            button && !button->icon().isNull()) {
            // The icon grows from its current size and is capped when it outgrows the button: a
            // 24×24 icon at 1.5 on a 30×30 button would be 36×36, so it becomes 20×20.
            QSize icon = times(button->iconSize(), sizeFactor);
            if (icon.width() > button->width() || icon.height() > button->height())
                icon = QSize(button->width() - 10, button->height() - 10);
            button->setIconSize(icon);
        } else if (auto* label = qobject_cast<QLabel*>(child);
                   label && !label->pixmap(Qt::ReturnByValue).isNull()) {
            const QPixmap picture = label->pixmap(Qt::ReturnByValue);
            // If the scaled picture is larger than the label, it is fitted into the label's size
            // instead, keeping its aspect ratio.
            QSize target = times(picture.size(), sizeFactor);
            if (target.width() > label->width() || target.height() > label->height())
                target = label->size();
            label->setPixmap(picture.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        child->update();
    }
}

// Saves the widget's tree on first sight, then applies the factor; a negative factor means the
// global one.
void ScreenScaler::rescaleWidget(QWidget* widget, double factor) {
    if (!widget)
        return;
    if (!m_originalSizes.contains(widget))
        saveOriginalSizes(widget);
    applyScale(widget, factor);
}

// Only layouts that were saved are touched, using their saved spacing and margins truncated to
// whole pixels.
void ScreenScaler::applyLayout(QLayout* layout, double factor) {
    if (!m_layoutSpacings.contains(layout))
        return;
    layout->setSpacing(int(m_layoutSpacings.value(layout) * factor));
    layout->setContentsMargins(times(m_layoutMargins.value(layout), factor));
}

void ScreenScaler::applyScale(QWidget* widget, double factor) {
    // A hidden widget and everything under it is skipped, so a widget shown later keeps its old
    // geometry until the next pass.
    if (!widget || widget->isHidden())
        return;
    if (factor < 0)
        factor = m_scaleFactor;
    // Only saved widgets are resized, and resize itself stays within the limits just set.
    if (m_originalSizes.contains(widget)) {
        const QSize min = m_originalMinSizes.value(widget);
        const QSize max = m_originalMaxSizes.value(widget);
        if (min.width() > 0 && min.height() > 0)
            widget->setMinimumSize(times(min, factor));
        if (!(max.width() == kUnbounded && max.height() == kUnbounded))
            widget->setMaximumSize(times(max, factor));
        widget->resize(times(m_originalSizes.value(widget), factor));
    }
    QLayout* layout = widget->layout();
    if (layout && m_layoutSpacings.contains(layout)) {
        applyLayout(layout, factor);
        // Only the layout's direct items are walked: a nested layout gets its own spacing and
        // margins but not its spacers. Widgets are reached again through the child loop below,
        // which changes nothing because every value comes from the saved originals.
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (QLayout* inner = item->layout()) {
                applyLayout(inner, factor);
            } else if (QWidget* w = item->widget()) {
                applyScale(w, factor);
            } else if (QSpacerItem* spacer = item->spacerItem()) {
                // Hints are taken once, on first sight, so passes never compound them.
                if (!m_spacerHints.contains(spacer)) {
                    m_spacerHints.insert(spacer, spacer->sizeHint());
                    m_layoutSpacers[layout].append(spacer);
                }
                const QSize hint = m_spacerHints.value(spacer);
                // Only spacers with a positive hint on both axes are resized: a 40×20 hint at 1.5
                // becomes 60×30, and both size policies become Minimum whatever they were before.
                if (hint.width() > 0 && hint.height() > 0)
                    spacer->changeSize(int(hint.width() * factor), int(hint.height() * factor),
                                       QSizePolicy::Minimum, QSizePolicy::Minimum);
            }
        }
    }
    // Every child widget recurses, whether or not a layout holds it.
    for (QObject* child : widget->children()) {
        if (!child->isWidgetType())
            continue;
        auto* w = static_cast<QWidget*>(child);
        if (w->parentWidget() == widget || !w->parentWidget())
            applyScale(w, factor);
    }
}

// The picture is scaled by the global factor, keeping its aspect ratio: 32×32 at 1.33 gives 42×42.
// A path that does not load gives an empty icon.
QIcon ScreenScaler::scaledIcon(const QString& path) const {
    const QPixmap picture(path);
    if (picture.isNull())
        return QIcon();
    return QIcon(picture.scaled(int(picture.width() * m_scaleFactor),
                                int(picture.height() * m_scaleFactor), Qt::KeepAspectRatio,
                                Qt::SmoothTransformation));
}

// Logs the tree depth-first, including the size of each tab of a tab bar.
void ScreenScaler::showWidgetAndChildSizes(QWidget* widget) const {
    if (!widget)
        return;
    QLOG_DEBUG() << "showWidgetAndChildSizes: widgetObjectName=" << widget->objectName()
                 << "Sizes=" << widget->size() << " ,MinSizes=" << widget->minimumSize()
                 << " ,MaxSizes=" << widget->maximumSize();
    if (auto* bar = qobject_cast<QTabBar*>(widget)) {
        for (int i = 0; i < bar->count(); ++i)
            QLOG_DEBUG() << "Tab" << i << "tabText: " << bar->tabText(i)
                         << ": Size = " << bar->tabRect(i).size();
    }
    for (QObject* child : widget->children()) {
        if (!child->isWidgetType())
            continue;
        auto* w = static_cast<QWidget*>(child);
        QLOG_DEBUG() << "    childWidget showWidgetAndChildSizes: childWidgetObjectName="
                     << w->objectName() << " ,ParentObjectName=" << widget->objectName();
        showWidgetAndChildSizes(w);
    }
}
