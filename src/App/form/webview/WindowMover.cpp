/*
 * Moves a window for a drag. It uses the window system's move where there is one. Otherwise an
 * application-wide filter, owned by the window, moves it on each left-button drag and deletes
 * itself on release, when the button is let go or when the window is gone.
 */
#include "form/webview/WindowMover.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

void WindowMover::start(QWidget* window, const QPoint& globalPress) {
    if (!window)
        return;
    QWindow* handle = window->windowHandle();
    if (handle && handle->startSystemMove())
        return;
    // No window manager move (or none running): the window moves itself.
    qApp->installEventFilter(new WindowMover(window, globalPress));
}

WindowMover::WindowMover(QWidget* window, const QPoint& globalPress)
    : QObject(window), m_window(window), m_offset(globalPress - window->frameGeometry().topLeft()) {
}

bool WindowMover::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto* move = static_cast<QMouseEvent*>(event);
        if (!m_window || !(move->buttons() & Qt::LeftButton)) {
            deleteLater();
            break;
        }
        m_window->move(move->globalPos() - m_offset);
        break;
    }
    case QEvent::MouseButtonRelease:
        deleteLater();
        break;
    default:
        break;
    }
    return false;
}
