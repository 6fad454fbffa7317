#pragma once

class QMouseEvent;
class QObject;

/// The main window as the tab strip sees it: the application's main window counts when it
/// offers the main-window operations (the web main window does).
namespace mainwindowaccess {

/// The main window when it is the web main window; null otherwise.
QObject* webMainWindow();
/// Sends the window a copy of the event, synchronously; false without such a window.
bool forwardMouseEvent(const QMouseEvent* event);
/// Maximises or restores the window; false without such a window.
bool toggleMaximized();

} // namespace mainwindowaccess
