#include "qui/zwidgets/ZColorText.h"

QColor colorFromText(const QString& text) {
    if (text.contains(QLatin1String("Qt"), Qt::CaseInsensitive)) {
        // Enumerator spellings such as "Qt::red" are no colour names, so these stay invalid.
        const int at = text.indexOf(QLatin1String("Qt::red"));
        return QColor(at >= 0 ? text.mid(at) : text);
    }
    return QColor(text);
}
