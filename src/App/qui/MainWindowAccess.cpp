#include "qui/MainWindowAccess.h"

#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QWidget>

namespace mainwindowaccess {

QObject* webMainWindow() {
    QObject* window = AppHelper::instance()->mainWindow();
    if (!window || window->metaObject()->indexOfSlot("btnMenu_Max_clicked(bool)") < 0)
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
    QCoreApplication::sendEvent(window, &copy);
    return true;
}

bool toggleMaximized() {
    QObject* window = webMainWindow();
    if (!window)
        return false;
    QMetaObject::invokeMethod(window, "btnMenu_Max_clicked", Q_ARG(bool, true));
    return true;
}

} // namespace mainwindowaccess
