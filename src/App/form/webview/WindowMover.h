#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

/// Moves a top-level window with the mouse from a press in a page's drag area: the window
/// system's own move where it offers one, else the window follows the mouse until release.
class WindowMover : public QObject {
    Q_OBJECT
public:
    /// Starts the move of the window from the press at the global position.
    static void start(QWidget* window, const QPoint& globalPress);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowMover(QWidget* window, const QPoint& globalPress);

    QPointer<QWidget> m_window;
    QPoint m_offset;
};
