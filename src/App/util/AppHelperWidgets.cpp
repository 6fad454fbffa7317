// Widget scaling, UI table layouts and the screen grab of AppHelper.
#include "util/AppHelper.h"

#include "QsLog.h"
#include "util/screen_scaler.h"

#include <QAbstractButton>
#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <functional>

namespace {

// Each side is multiplied and then truncated toward zero: 100x30 at factor 1.25 gives 125x37, and
// 3x3 at 0.2 gives 0x0.
QSize scaledSize(const QSize& size, float factor) {
    return QSize(int(float(size.width()) * factor), int(float(size.height()) * factor));
}

int clampDimension(int value, int minimum, int maximum) {
    // The maximum is tested first, so if a minimum above the maximum were passed, the maximum
    // would be returned.
    if (value > maximum)
        return maximum;
    if (value < minimum)
        return minimum;
    return value;
}

// Fits the wanted size into the widget's own minimum and maximum on each side, so the size passed
// to resize already obeys its constraints.
QSize clampedSize(const QWidget* widget, const QSize& size) {
    return QSize(clampDimension(size.width(), widget->minimumWidth(), widget->maximumWidth()),
                 clampDimension(size.height(), widget->minimumHeight(), widget->maximumHeight()));
}

// An absoluteFontSize of -1 scales the current font by fontScaleFactor through ScreenScaler; any
// other value sets that point size, and the factor is ignored.
void applyFontStep(QWidget* widget, float fontScaleFactor, int absoluteFontSize) {
    QFont font = widget->font();
    if (absoluteFontSize == -1)
        font = ScreenScaler::scaledFont(font, double(fontScaleFactor));
    else
        font.setPointSize(absoluteFontSize);
    widget->setFont(font);
}

// Each widget before its own descendants, siblings in creation order.
void forEachDescendant(QWidget* parent, const std::function<void(QWidget*)>& visit) {
    // Only QWidget children are visited and descended into, so a widget that hangs below a
    // non-widget QObject child is not reached.
    for (QObject* child : parent->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            visit(widget);
            forEachDescendant(widget, visit);
        }
    }
}

} // namespace

// Scales the parent, then each descendant widget, by widgetScaleFactor, and fonts, button icons
// and label pictures follow. Exclusion names are split at commas, with empty parts dropped, and
// are matched exactly against objectName.
void AppHelper::resizeWidgets(QWidget* parent, float widgetScaleFactor, float fontScaleFactor,
                              int absoluteFontSize, bool isExcludedFixedSize,
                              const QString& excludedObjectNames) {
    if (!parent)
        return;
    QLOG_DEBUG() << "resizeWidgets: parent " << parent->objectName()
                 << " ,widgetScaleFactor:" << widgetScaleFactor
                 << " ,absoluteFontSize:" << absoluteFontSize
                 << " ,isExcludedFixedSize:" << isExcludedFixedSize
                 << " ,excludedObjectNames:" << excludedObjectNames;
    const QStringList excluded = excludedObjectNames.split(QLatin1Char(','), Qt::SkipEmptyParts);

    // Excluding the parent spares only the parent itself: its descendants are still visited, and
    // each is checked on its own name. The parent is never treated as fixed-size.
    if (!excluded.contains(parent->objectName())) {
        parent->resize(clampedSize(parent, scaledSize(parent->size(), widgetScaleFactor)));
        applyFontStep(parent, fontScaleFactor, absoluteFontSize);
    }

    const QString parentName = parent->objectName();
    forEachDescendant(parent, [&](QWidget* widget) {
        const QString name = widget->objectName();
        if (excluded.contains(name)) {
            QLOG_DEBUG() << "resizeWidgets: exclude resize " << name;
            return;
        }
        const bool fixedSize = widget->minimumSize() == widget->maximumSize();
        if (fixedSize && isExcludedFixedSize) {
            qDebug() << "resizeWidgets: FixedSize No resize  " << name
                     << " ,Width:" << widget->width() << " ,newHegiht:" << widget->height();
            QLOG_DEBUG() << "resizeWidgets: FixedSize No resize  " << name
                         << " ,Width:" << widget->width() << " ,newHegiht:" << widget->height();
            return;
        }
        const QSize before = widget->size();
        const QSize scaled = scaledSize(before, widgetScaleFactor);
        // A fixed-size widget can only grow here: raising the maximum lets the clamp accept the
        // larger size while the minimum stays. A fixed 50x50 widget at 1.5 becomes 75x75; at 0.5
        // the scaled 25x25 is clamped back to the 50x50 minimum.
        if (fixedSize && (before.width() < scaled.width() || before.height() < scaled.height()))
            widget->setMaximumSize(scaled);
        widget->resize(clampedSize(widget, scaled));
        applyFontStep(widget, fontScaleFactor, absoluteFontSize);

        if (auto* button = qobject_cast<QAbstractButton*>(widget);
            button && !button->icon().isNull()) {
            // The icon follows the widget factor. If it would overflow the already resized button
            // in either direction, it becomes the button size less 10 on each side, which may not
            // keep the icon's proportions.
            QSize icon = scaledSize(button->iconSize(), widgetScaleFactor);
            if (icon.width() > button->width() || icon.height() > button->height())
                icon = QSize(button->width() - 10, button->height() - 10);
            QLOG_DEBUG() << "buttonImage:" << name << " ,iconSize:" << icon;
            button->setIconSize(icon);
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            // The pixmap is fetched by value and replaced by a smooth rescale. An oversize target
            // falls back to the label size, and KeepAspectRatio fits the picture inside it.
            const QPixmap picture = label->pixmap(Qt::ReturnByValue);
            if (!picture.isNull()) {
                QSize size = scaledSize(picture.size(), widgetScaleFactor);
                if (size.width() > label->width() || size.height() > label->height())
                    size = label->size();
                QLOG_DEBUG() << "labelImage:" << name << " ,newPixmapSize:" << size;
                label->setPixmap(
                    picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            }
        }

        // Keyed by the parent's name, not the widget's: every resized descendant writes the same
        // factor and font size under that key, and nothing is recorded when no descendant gets
        // this far.
        m_widgetScales.insert(parentName,
                              qMakePair(double(widgetScaleFactor),
                                        absoluteFontSize == -1 ? -1.0 : double(absoluteFontSize)));
        QLOG_DEBUG() << "resizeWidgets: resize " << name << " ,lastWidth:" << before.width()
                     << " ,lastHegiht:" << before.height() << " ,newWidth:" << widget->width()
                     << " ,newHegiht:" << widget->height()
                     << ",frontSize(pt)为单位:" << widget->font().pointSize();
    });
}

// Appends to columns, without clearing them, one entry per child node of each top-level element
// whose Name attribute matches group with case ignored, or of every top-level element when group
// is empty. A missing, unreadable or malformed file only logs a warning and leaves columns
// untouched.
void AppHelper::loadDataConfig(const QString& table, const QString& group,
                               QVector<DataColumnConfig>& columns) {
    const QString path =
        GetAppDataPath() + QStringLiteral("/config/uiConfig/table/%1.xml").arg(table);
    if (!QFileInfo::exists(path)) {
        QLOG_WARN() << "UI配置文件不存在:" << path;
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QLOG_WARN() << "UI配置读取失败:" << path << " ;" << file.errorString();
        return;
    }
    QDomDocument document;
    QString error;
    int line = 0;
    int column = 0;
    if (!document.setContent(&file, false, &error, &line, &column)) {
        QLOG_WARN() << QStringLiteral("Error: Parse error occur when parse xml file %1 at line %2 "
                                      "column %3, error str %4")
                           .arg(path)
                           .arg(line)
                           .arg(column)
                           .arg(error);
        return;
    }

    bool found = false;
    for (QDomNode node = document.documentElement().firstChild(); !node.isNull();
         node = node.nextSibling()) {
        if (!node.isElement())
            continue;
        const QString groupName = node.toElement().attribute(QStringLiteral("Name"));
        if (!group.isEmpty() && groupName.compare(group, Qt::CaseInsensitive) != 0)
            continue;
        found = true;
        // Every child node is a column, comments included: a comment gives an empty column.
        for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
            const QDomElement element = child.toElement();
            DataColumnConfig config;
            config.fieldName = element.attribute(QStringLiteral("FieldName"));
            config.fieldDisplayName = element.attribute(QStringLiteral("FieldDisplayName"));
            config.validation = element.attribute(QStringLiteral("Validation"));
            config.name = groupName;
            // Edited holds only for TRUE in any letter case; a missing or non-numeric Width reads
            // as 0.
            config.edited =
                element.attribute(QStringLiteral("Edited")).toUpper() == QLatin1String("TRUE");
            config.width = element.attribute(QStringLiteral("Width")).toInt();
            columns << config;
        }
    }
    // A matched group with no children still counts as found, so the warning means that no group
    // matched at all.
    if (!found) {
        QLOG_WARN() << "AppHelper::loadDataConfig"
                    << "() - "
                    << QStringLiteral("No finding the specified columns from XML %1").arg(path);
    }
}

// The result is a null image when getCurrentScreen finds no screen; the arguments go to
// QScreen::grabWindow as given.
QImage AppHelper::grabScreenImage(WId window, int x, int y, int width, int height) {
    QScreen* screen = getCurrentScreen();
    if (!screen)
        return QImage();
    return screen->grabWindow(window, x, y, width, height).toImage();
}
