#pragma once

#include <QColor>
#include <QString>

/// The colour a text names (Qt's colour names and hexadecimal forms); texts that contain "Qt"
/// in any case give an invalid colour.
QColor colorFromText(const QString& text);
