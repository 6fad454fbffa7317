/*
 * Hands the tab strip the application's main window, but only when MainWindowOps::of recognises
 * it. Mouse events are copied and delivered to that window, and maximising goes through its
 * max-button handler. Both operations report false when no such window exists.
 */
#include "qui/MainWindowAccess.h"

#include "util/AppHelper.h"
#include "util/MainWindowOps.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

namespace mainwindowaccess {

QObject* webMainWindow() {
    QObject* window = AppHelper::instance()->mainWindow();
    if (!MainWindowOps::of(window))
        return nullptr;
    return window;
}

bool forwardMouseEvent(const QMouseEvent* event) {
    QObject* window = webMainWindow();
    if (!window)
        return false;
    // A copy on the stack: delivery takes no ownership.
    QMouseEvent copy(event->type(), event->localPos(), event->windowPos(), event->screenPos(),
                     event->button(), event->buttons(), event->modifiers(), event->source());
    // sendEvent delivers the event before it returns, so the stack copy lives for the whole
    // handling.
    QCoreApplication::sendEvent(window, &copy);
    return true;
}

bool toggleMaximized() {
    return MainWindowOps::invokeOn(webMainWindow(), Qt::AutoConnection,
                                   [](MainWindowOps& main) { main.btnMenu_Max_clicked(true); });
}

} // namespace mainwindowaccess
