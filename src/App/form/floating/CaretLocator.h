#pragma once

#include <QPoint>

#include <optional>

/// Where the text caret of the focused application is: the screen point of its right and
/// bottom edges, or none when no caret can be found.
class CaretLocator {
public:
    virtual ~CaretLocator();
    virtual std::optional<QPoint> caretPoint() = 0;
};
